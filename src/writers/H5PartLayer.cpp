/*
 * Writes particle data to HDF5 files as one group per time step, with a one-dimensional dataset
 * per quantity and attributes on the root or step group. A caller opens a file, selects a step,
 * sets the particle count, writes the arrays and closes; the step's group and the count's
 * dataspace stay in the file record between calls. Each public operation on a file records its
 * name in per-thread state, and failures go through Fail, which reports under that name and hands
 * back the code to return. The last error code is kept per thread, not per file.
 */
#include "mpm/H5PartLayer.h"
#include "mpm/OutputPath.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// A handler returns a code, so that a failing function can report and return in one statement.
typedef int64_t (*ErrorHandler)(const char* operation, int64_t code, const char* fmt, ...);

// Layer state, one copy per thread. HDF5's automatic error handler is a
// per-thread setting of the thread-safe library too, so it is installed once
// per thread.
thread_local int tVerbosity = 0;
thread_local ErrorHandler tErrorHandler = &H5PartRaiseError;
// Successful calls do not clear this; only H5PartOpenFile resets it, so an error stays readable
// until the next open on the same thread.
thread_local int64_t tLastError = H5PART_SUCCESS;
// Holds a pointer to a string literal, not a copy. A layer function that calls another one has to
// set it again afterwards, or later errors carry the inner function's name.
thread_local const char* tOperation = "NONE";
thread_local bool tInitialised = false;

// A file whose close failed (a disk that stopped taking it) is left half
// closed inside the HDF5 library, which closed it again at the process's
// end and crashed there: the library is not shut down at exit. Set when
// this library is loaded, before any call starts HDF5.
[[maybe_unused]] const bool kNoShutdownAtExit = H5dont_atexit() >= 0;

// Formats into a stack buffer first and allocates an exact string only when the text is too long.
// The first pass uses a copy of args because vsnprintf consumes its list and the second pass needs
// it fresh. A text of 511 characters still fits beside its terminator; one of 600 gets 601 bytes,
// is formatted again and is then cut back to 600.
std::string FormatV(const char* fmt, va_list args)
{
    char buffer[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), fmt, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

void PrintLine(char level, const char* operation, const std::string& message)
{
    std::fprintf(stderr, "%c: %s: %s\n", level, operation, message.c_str());
    std::fflush(stderr);
}

// Reports a failure of the operation in progress through the error handler.
int64_t Fail(int64_t code, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The finished message is handed on as an argument of "%s", so a percent sign in a path or dataset
// name is not read as a conversion.
int64_t Fail(int64_t code, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string message = FormatV(fmt, args);
    va_end(args);
    return tErrorHandler(tOperation, code, "%s", message.c_str());
}

// Zero and negative file handles both count as bad. This catches a null pointer or an unopened
// record, but not a pointer to a record already deleted.
bool BadHandle(const H5PartFileRecord* f)
{
    return f == nullptr || f->file <= 0;
}

int64_t BadHandleError()
{
    return Fail(H5PART_ERR_BADFD, "Called with bad filehandle.");
}

// Closes an open dataspace (a positive handle), reporting a failure; the
// handle becomes 0.
void CloseSpace(hid_t& space)
{
    if (space > 0) {
        if (H5Sclose(space) < 0)
            Fail(H5PART_ERR_HDF5, "Cannot terminate access to dataspace.");
        space = 0;
    }
}

// Closes an open property list (a positive handle), reporting a failure
// under its name; the handle becomes 0.
void CloseProperty(hid_t& list, const char* name)
{
    if (list > 0) {
        if (H5Pclose(list) < 0)
            Fail(H5PART_ERR_HDF5, "Cannot terminate access to property list \"%s\".", name);
        list = 0;
    }
}

// Whether a new file at path can take its first block: written with zeros
// and closed, every step checked. HDF5 loses a buffer of its own when the
// first write of a file it creates fails (a full disk), so such a path is
// refused before HDF5 sees it; a failure after that first write loses
// nothing.
bool NewFileWritable(const char* path)
{
    // Tested before fopen, because opening a FIFO for writing can block until a reader appears.
    if (OutputPath::UnreadFifo(path))
        return false;
    std::FILE* fp = std::fopen(path, "wb");
    if (fp == nullptr)
        return false;
    static const char zeros[4096] = {};
    bool ok = std::fwrite(zeros, 1, sizeof zeros, fp) == sizeof zeros;
    // The call stands before "&& ok" so that it runs even after a failed write; the stream is thus
    // closed on each path.
    ok = std::fflush(fp) == 0 && ok;
    ok = std::fclose(fp) == 0 && ok;
    return ok;
}

// What H5PartCountSteps passes through H5Giterate to its visitor: the filter and the running
// count. A type of -1 accepts objects of any type.
struct CountStepsData
{
    int type;
    const char* prefix;
    size_t prefixLength;
    int64_t count;
};

} // namespace

// The code is recorded at any verbosity; only the printing needs a level of 1 or more.
int64_t H5PartRaiseError(const char* operation, int64_t code, const char* fmt, ...)
{
    tLastError = code;
    if (tVerbosity > 0) {
        va_list args;
        va_start(args, fmt);
        const std::string message = FormatV(fmt, args);
        va_end(args);
        PrintLine('E', operation, message);
    }
    return code;
}

void H5PartPrintMessage(char level, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string message = FormatV(fmt, args);
    va_end(args);
    PrintLine(level, tOperation, message);
}

void H5PartPrintInfo(const char* fmt, ...)
{
    // Information needs level 3 or more, debug messages 4 or more, and HDF5's own error stack 5 or
    // more.
    if (tVerbosity <= 2)
        return;
    va_list args;
    va_start(args, fmt);
    const std::string message = FormatV(fmt, args);
    va_end(args);
    PrintLine('I', tOperation, message);
}

void H5PartPrintDebug(const char* fmt, ...)
{
    if (tVerbosity <= 3)
        return;
    va_list args;
    va_start(args, fmt);
    const std::string message = FormatV(fmt, args);
    va_end(args);
    PrintLine('D', tOperation, message);
}

// Replaces HDF5's automatic printing of its error stack, so that calls expected to fail, such as
// the lookup in H5PartSetStep, stay quiet at ordinary levels.
herr_t H5PartHDF5ErrorHandler(void*)
{
    if (tVerbosity > 4)
        H5Eprint1(stderr);
    return 0;
}

void H5PartSetVerbosityLevel(int level)
{
    tVerbosity = level;
}

int H5PartGetVerbosityLevel()
{
    return tVerbosity;
}

int64_t H5PartGetErrorCode()
{
    return tLastError;
}

H5PartFileRecord* H5PartOpenFile(const char* path, int mode)
{
    tOperation = "H5PartOpenFile";
    // If the installation fails the flag stays false, and the next open on this thread tries
    // again.
    if (!tInitialised) {
        if (H5Eset_auto1(&H5PartHDF5ErrorHandler, nullptr) < 0) {
            Fail(H5PART_ERR_INIT, "Cannot initialize H5Part.");
            return nullptr;
        }
        tInitialised = true;
    }
    tLastError = H5PART_SUCCESS;

    H5PartFileRecord* f = new (std::nothrow) H5PartFileRecord;
    if (f == nullptr) {
        Fail(H5PART_ERR_NOMEM, "Out of memory.");
        return nullptr;
    }
    f->groupname_step = "Step";
    f->stepno_width = 0;
    // H5P_DEFAULT is 0, and CloseProperty passes over anything not positive, so the defaults are
    // never closed.
    f->xfer_prop = f->create_prop = f->access_prop = H5P_DEFAULT;
    f->nprocs = 1;
    f->myproc = 0;
    f->comm = 0;
    f->pnparticles.assign(1, 0);

    if (path == nullptr)
        path = "";

    if (mode == H5PART_READ) {
        H5check();
        f->file = H5Fopen(path, H5F_ACC_RDONLY, f->access_prop);
    } else if (mode == H5PART_WRITE) {
        H5check();
        // The probe has already created or emptied the file, hence H5F_ACC_TRUNC. A refused path
        // becomes -1 and meets the same error branch as a failed HDF5 call.
        f->file = NewFileWritable(path) ? H5Fcreate(path, H5F_ACC_TRUNC, f->create_prop, f->access_prop) : -1;
        f->empty = true;
    } else if (mode == H5PART_APPEND) {
        // Opening for reading only tells whether there is a file to append to; otherwise a new one
        // is created as in write mode.
        std::FILE* fp = std::fopen(path, "r");
        if (fp != nullptr) {
            std::fclose(fp);
            H5check();
            f->file = H5Fopen(path, H5F_ACC_RDWR, f->access_prop);
            if (f->file >= 0) {
                // The current step becomes the number of matching groups, not the highest step
                // number: a file with Step#0, Step#10 and Step#20 gives 3.
                const int64_t steps =
                    H5PartCountSteps(f->file, "/", H5G_GROUP, f->groupname_step.c_str());
                tOperation = "H5PartOpenFile";
                if (steps < 0) {
                    // Closed here because the error branch below deletes the record without
                    // closing anything.
                    H5Fclose(f->file);
                    f->file = -1;
                } else {
                    f->timestep = steps;
                }
            }
        } else {
            H5check();
            f->file = NewFileWritable(path) ? H5Fcreate(path, H5F_ACC_TRUNC, f->create_prop, f->access_prop) : -1;
            f->empty = true;
        }
    } else {
        Fail(H5PART_ERR_INVAL, "Invalid file access type \"%d\".", mode);
        delete f;
        return nullptr;
    }

    if (f->file < 0) {
        Fail(H5PART_ERR_HDF5, "Cannot open file \"%s\" with mode \"%d\"", path, mode);
        delete f;
        return nullptr;
    }

    f->mode = mode;
    // The markers for "nothing open" differ: -1 for the group, which is tested with >= 0, and 0
    // for the dataspaces, which are tested with > 0.
    f->timegroup = -1;
    f->shape = 0;
    f->diskshape = 0;
    f->memshape = 0;
    for (int64_t& bound : f->view_bounds)
        bound = -1;
    H5PartPrintDebug("Proc[%d]: Opened file \"%s\" val=%lld", f->myproc, path,
                     static_cast<long long>(f->file));
    return f;
}

int64_t H5PartCloseFile(H5PartFileRecord* f)
{
    tOperation = "H5PartCloseFile";
    if (BadHandle(f))
        return BadHandleError();

    // The hook runs while the group and file are still open, so it can still use them. The
    // operation name is set again in case the hook called into this layer.
    if (f->close_hook_set && f->close_hook != nullptr) {
        f->close_hook(f);
        tOperation = "H5PartCloseFile";
    }
    CloseSpace(f->shape);
    // The group is closed ahead of the file, since an object left open can keep HDF5 from really
    // closing the file.
    if (f->timegroup >= 0) {
        if (H5Gclose(f->timegroup) < 0)
            Fail(H5PART_ERR_HDF5, "Cannot terminate access to datagroup.");
        f->timegroup = -1;
    }
    CloseSpace(f->diskshape);
    CloseSpace(f->memshape);
    CloseProperty(f->xfer_prop, "f->xfer_prop");
    CloseProperty(f->access_prop, "f->access_prop");
    CloseProperty(f->create_prop, "f->create_prop");
    if (f->file > 0) {
        if (H5Fclose(f->file) < 0)
            Fail(H5PART_ERR_HDF5, "Cannot terminate access to file.");
        f->file = -1;
    }
    // The record is freed even when a close above failed, so the pointer is invalid after this
    // call. Only a bad handle returns earlier, without freeing it.
    delete f;
    // This is the thread's last error since its latest open, so a failed write before the close
    // shows up here too.
    return tLastError;
}

int64_t H5PartSetStep(H5PartFileRecord* f, int64_t step)
{
    tOperation = "H5PartSetStep";
    if (BadHandle(f))
        return BadHandleError();

    char name[128];
    // The width pads with zeros: step 7 is "Step#7" at width 0 and "Step#000007" at width 6.
    // Readers must use the same prefix and width to find the group again.
    std::snprintf(name, sizeof name, "%s#%0*lld", f->groupname_step.c_str(), f->stepno_width,
                  static_cast<long long>(step));

    // The current group is closed first, so that a refused step leaves no
    // earlier step selected for the data that follow.
    if (f->timegroup >= 0) {
        const herr_t closed = H5Gclose(f->timegroup);
        // Marked as closed before the result is checked, so a failed close is not tried again on
        // the same handle.
        f->timegroup = -1;
        if (closed < 0)
            return Fail(H5PART_ERR_HDF5, "Cannot terminate access to datagroup.");
    }

    if (f->mode != H5PART_READ) {
        H5G_stat_t info;
        // Here success is the error: it means the name is taken. For a new step the lookup fails,
        // as intended.
        if (H5Gget_objinfo(f->file, name, 1, &info) >= 0)
            return Fail(H5PART_ERR_INVAL,
                        "Step #%lld already exists, step cannot be set to an existing step in "
                        "write and append mode",
                        static_cast<long long>(step));
    }

    // Set before the group is opened. If that fails, timestep holds the new number while timegroup
    // is -1, and the write functions refuse data.
    f->timestep = step;

    if (f->mode == H5PART_READ) {
        H5PartPrintInfo("Proc[%d]: Set step to #%lld for file %lld", f->myproc,
                        static_cast<long long>(step), static_cast<long long>(f->file));
        f->timegroup = H5Gopen1(f->file, name);
        if (f->timegroup < 0) {
            f->timegroup = -1;
            return Fail(H5PART_ERR_HDF5, "Cannot open group \"%s\".", name);
        }
    } else {
        H5PartPrintDebug("Proc[%d]: Create step #%lld for file %lld", f->myproc,
                         static_cast<long long>(step), static_cast<long long>(f->file));
        f->timegroup = H5Gcreate1(f->file, name, 0);
        if (f->timegroup < 0) {
            f->timegroup = -1;
            return Fail(H5PART_ERR_HDF5, "Cannot create datagroup \"%s\".", name);
        }
    }
    return H5PART_SUCCESS;
}

int64_t H5PartSetNumParticles(H5PartFileRecord* f, int64_t nparticles)
{
    tOperation = "H5PartSetNumParticles";
    if (BadHandle(f))
        return BadHandleError();
    if (nparticles < 0)
        return Fail(H5PART_ERR_INVAL, "Invalid number of particles \"%lld\".",
                    static_cast<long long>(nparticles));
    // Only a count whose dataspace exists is kept as it is: a fresh record
    // has count 0 and no dataspace yet.
    if (nparticles == f->nparticles && f->shape > 0)
        return H5PART_SUCCESS;

    // The old dataspaces describe the old count. With diskshape and memshape back at 0, which is
    // H5S_ALL, H5Dwrite transfers the whole dataset.
    CloseSpace(f->diskshape);
    CloseSpace(f->memshape);
    CloseSpace(f->shape);

    // Stored before the dataspace is created. If creation fails, shape stays 0, so a repeated call
    // with the same count does not take the shortcut above but tries again.
    f->nparticles = nparticles;
    f->pnparticles.assign(1, nparticles);

    // One dimension with no separate maximum, so the dataset's length is fixed. A count of 0 is
    // valid and gives an empty dataset.
    const hsize_t dims[1] = {static_cast<hsize_t>(nparticles)};
    const hid_t shape = H5Screate_simple(1, dims, nullptr);
    if (shape < 0)
        return Fail(H5PART_ERR_HDF5, "Cannot create dataspace with len \"%lld\".",
                    static_cast<long long>(nparticles));
    f->shape = shape;
    return H5PART_SUCCESS;
}

int64_t H5PartWriteDataFloat64(H5PartFileRecord* f, const char* name, const double* array)
{
    tOperation = "H5PartWriteDataFloat64";
    if (BadHandle(f))
        return BadHandleError();
    if (f->mode == H5PART_READ)
        return Fail(H5PART_ERR_INVAL, "Attempting to write to read-only file");
    // A step must have been selected successfully first; this also stops writes after a refused
    // H5PartSetStep.
    if (f->timegroup <= 0)
        return Fail(H5PART_ERR_INVAL, "Timegroup <= 0.");
    if (name == nullptr)
        name = "";

    H5PartPrintDebug("Create a dataset[%s] mounted on the timestep %lld", name,
                     static_cast<long long>(f->timestep));
    // The length comes from f->shape, so the array must hold as many values as the last
    // H5PartSetNumParticles call gave. HDF5 refuses a name that already exists in this step.
    const hid_t dataset = H5Dcreate1(f->timegroup, name, H5T_NATIVE_DOUBLE, f->shape, H5P_DEFAULT);
    if (dataset < 0)
        return Fail(H5PART_ERR_HDF5, "Cannot create dataset for name \"%s\", step \"%lld\".", name,
                    static_cast<long long>(f->timestep));

    // An empty step has nothing to read; HDF5 still wants a buffer.
    static const double kNoData = 0.0;
    // Only a null array with a count of 0 is replaced; with particles present the pointer goes to
    // HDF5 as it is.
    const double* data = (array == nullptr && f->nparticles == 0) ? &kNoData : array;
    if (H5Dwrite(dataset, H5T_NATIVE_DOUBLE, f->memshape, f->diskshape, f->xfer_prop, data) < 0) {
        // The handle is released before returning, but the dataset created above stays in the
        // step, so its name is taken.
        H5Dclose(dataset);
        return Fail(H5PART_ERR_HDF5, "Write to dataset \"%s\" failed, step \"%lld\".", name,
                    static_cast<long long>(f->timestep));
    }
    if (H5Dclose(dataset) < 0)
        return Fail(H5PART_ERR_HDF5, "Close of dataset failed.");
    f->empty = false;
    return H5PART_SUCCESS;
}

namespace {

// Writes an attribute on the root group for the operation in progress.
int64_t WriteRootAttrib(H5PartFileRecord* f, const char* name, hid_t type, const void* value,
                        int64_t nelem)
{
    if (f->mode == H5PART_READ)
        return Fail(H5PART_ERR_INVAL, "Attempting to write to read-only file");
    // H5PartWriteAttrib puts its own name in tOperation; the caller's is restored so that a
    // failing group close is reported under the public function.
    const char* operation = tOperation;
    const hid_t group = H5Gopen1(f->file, "/");
    if (group < 0)
        return Fail(H5PART_ERR_HDF5, "Cannot open group \"%s\".", "/");
    const int64_t written = H5PartWriteAttrib(group, name, type, value, nelem);
    tOperation = operation;
    // The group is closed even when the attribute failed; that failure's code is returned below
    // unless the close fails as well.
    if (H5Gclose(group) < 0)
        return Fail(H5PART_ERR_HDF5, "Cannot terminate access to datagroup.");
    return written;
}

} // namespace

int64_t H5PartWriteFileAttribString(H5PartFileRecord* f, const char* name, const char* value)
{
    tOperation = "H5PartWriteFileAttribString";
    if (BadHandle(f))
        return BadHandleError();
    if (value == nullptr)
        value = "";
    // Stored as an array of signed characters with the terminator counted, not as an HDF5 string
    // type: "abc" becomes 4 elements, and a null or empty text becomes 1.
    return WriteRootAttrib(f, name, H5T_NATIVE_SCHAR, value,
                           static_cast<int64_t>(std::strlen(value) + 1));
}

int64_t H5PartWriteFileAttrib(H5PartFileRecord* f, const char* name, hid_t type, const void* value,
                              int64_t nelem)
{
    tOperation = "H5PartWriteFileAttrib";
    if (BadHandle(f))
        return BadHandleError();
    return WriteRootAttrib(f, name, type, value, nelem);
}

// The attribute goes on the group of the selected step, so H5PartSetStep has to succeed first.
int64_t H5PartWriteStepAttrib(H5PartFileRecord* f, const char* name, hid_t type, const void* value,
                              int64_t nelem)
{
    tOperation = "H5PartWriteStepAttrib";
    if (BadHandle(f))
        return BadHandleError();
    if (f->mode == H5PART_READ)
        return Fail(H5PART_ERR_INVAL, "Attempting to write to read-only file");
    if (f->timegroup <= 0)
        return Fail(H5PART_ERR_INVAL, "Timegroup <= 0.");
    const int64_t written = H5PartWriteAttrib(f->timegroup, name, type, value, nelem);
    tOperation = "H5PartWriteStepAttrib";
    return written;
}

// Works on any open HDF5 object that can carry attributes. The dataspace and attribute are both
// opened here, so each error exit first closes whatever is open by then.
int64_t H5PartWriteAttrib(hid_t id, const char* name, hid_t type, const void* value, int64_t nelem)
{
    tOperation = "H5PartWriteAttrib";
    if (name == nullptr)
        name = "";
    if (nelem < 0)
        return Fail(H5PART_ERR_INVAL, "Cannot create dataspace with len \"%lld\".",
                    static_cast<long long>(nelem));
    const hsize_t dims[1] = {static_cast<hsize_t>(nelem)};
    const hid_t space = H5Screate_simple(1, dims, nullptr);
    if (space < 0)
        return Fail(H5PART_ERR_HDF5, "Cannot create dataspace with len \"%lld\".",
                    static_cast<long long>(nelem));
    // The same type describes the stored attribute and the caller's memory, so value must point to
    // nelem elements of exactly that type. An attribute name already present on the object makes
    // this fail.
    const hid_t attrib = H5Acreate1(id, name, type, space, H5P_DEFAULT);
    if (attrib < 0) {
        H5Sclose(space);
        return Fail(H5PART_ERR_HDF5, "Cannot create attribute \"%s\".", name);
    }
    if (H5Awrite(attrib, type, value) < 0) {
        H5Aclose(attrib);
        H5Sclose(space);
        return Fail(H5PART_ERR_HDF5, "Cannot write attribute \"%s\".", name);
    }
    if (H5Aclose(attrib) < 0) {
        H5Sclose(space);
        return Fail(H5PART_ERR_HDF5, "Cannot terminate access to attribute.");
    }
    if (H5Sclose(space) < 0)
        return Fail(H5PART_ERR_HDF5, "Cannot terminate access to dataspace.");
    return H5PART_SUCCESS;
}

// H5Giterate calls this for each member: returning 0 goes on to the next one, and a negative value
// stops the iteration and makes it fail.
herr_t H5PartCountStepsVisitor(hid_t group_id, const char* member_name, void* operator_data)
{
    CountStepsData* data = static_cast<CountStepsData*>(operator_data);
    H5G_stat_t info;
    if (H5Gget_objinfo(group_id, member_name, 1, &info) < 0) {
        Fail(H5PART_ERR_HDF5, "Cannot get information about object \"%s\".", member_name);
        return -1;
    }
    // Only the start of the name is compared, so prefix "Step" counts "Step#12" and would also
    // count a group named "Steps".
    if ((data->type == -1 || static_cast<int>(info.type) == data->type) &&
        std::strncmp(member_name, data->prefix, data->prefixLength) == 0)
        ++data->count;
    return 0;
}

int64_t H5PartCountSteps(hid_t group_id, const char* group_name, int type, const char* prefix)
{
    tOperation = "H5PartCountSteps";
    if (prefix == nullptr)
        prefix = "";
    // Lives on this stack frame, which is enough because H5Giterate finishes with it before
    // returning.
    CountStepsData data{type, prefix, std::strlen(prefix), 0};
    const herr_t iterated = H5Giterate(group_id, group_name, nullptr, &H5PartCountStepsVisitor, &data);
    if (iterated < 0) {
        // If the visitor stopped the iteration, it has already reported the object by name; a
        // second report would only replace that with a vaguer one. In H5PartOpenFile the last
        // error was reset beforehand, so a negative value there comes from the visitor.
        if (tLastError >= 0)
            Fail(H5PART_ERR_HDF5, "Cannot get information about object \"%s\".", group_name);
        return H5PART_ERR_HDF5;
    }
    return data.count;
}
