// The tests write their VTK files on the test's own thread, as the console
// solver does, so a thread checker sees only the job's own threads. (Kept
// apart: VTK's threading headers do not mix with Qt's.)

#include <vtkSMPTools.h>

namespace {
const bool kSequentialVtk = vtkSMPTools::SetBackend("Sequential");
} // namespace
