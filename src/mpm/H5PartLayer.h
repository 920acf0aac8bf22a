#pragma once
// H5Part layer: a small serial particle-file layer over the HDF5 C library.
// A file holds one group per output step ("Step#0", "Step#1", ...) with its
// attributes (the writer puts the output time in "TimeValue") and
// one-dimensional datasets of the step's particle count, written whole as
// native doubles; file attributes go on the root group.
// Every operation returns 0 or a negative error code (H5PartOpenFile a record
// or null). A failure goes through the layer's error handler, which records
// the code (H5PartGetErrorCode) and prints the message on standard error
// above verbosity 0 (HDF5's own error stack above 4). The layer state
// (verbosity, last error, operation in progress, HDF5 handler) is kept per
// thread, so jobs on their own threads do not see each other's errors. One
// thread uses a record at a time.

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

// Access modes of H5PartOpenFile.
constexpr int H5PART_READ = 1;
constexpr int H5PART_WRITE = 2;
constexpr int H5PART_APPEND = 3;

// Error codes of the layer.
constexpr int64_t H5PART_SUCCESS = 0;
constexpr int64_t H5PART_ERR_NOMEM = -12;  // out of memory
constexpr int64_t H5PART_ERR_INVAL = -22;  // invalid request
constexpr int64_t H5PART_ERR_BADFD = -77;  // bad file handle
constexpr int64_t H5PART_ERR_INIT = -200;  // initialisation failed
constexpr int64_t H5PART_ERR_HDF5 = -202;  // an HDF5 call failed

struct H5PartFileRecord;
typedef void (*H5PartCloseHook)(H5PartFileRecord* f);

// The open-file record of the layer. Made by H5PartOpenFile, released by
// H5PartCloseFile. Ids of 0 mean "HDF5 default" (property lists) or "none"
// (dataspaces); a step group of -1 means no step is selected.
struct H5PartFileRecord
{
    hid_t file = -1;                  // HDF5 file id
    std::string groupname_step;       // step-name prefix, "Step"
    int stepno_width = 0;             // digits of the step number (0: no leading zeros)
    bool empty = false;               // no dataset written yet
    int64_t timestep = 0;             // current step
    int64_t nparticles = 0;           // particle count of the current step
    hid_t timegroup = -1;             // current step group
    hid_t shape = 0;                  // dataspace of nparticles
    int mode = 0;                     // H5PART_READ, H5PART_WRITE or H5PART_APPEND
    hid_t xfer_prop = 0;              // transfer property list
    hid_t create_prop = 0;            // file creation property list
    hid_t access_prop = 0;            // file access property list
    hid_t diskshape = 0;              // disk dataspace for writing (0: whole dataset)
    hid_t memshape = 0;               // memory dataspace for writing (0: whole dataset)
    int64_t view_bounds[4] = {-1, -1, -1, -1}; // -1: no view
    std::vector<int64_t> pnparticles; // particle count per process (one process)
    int nprocs = 1;                   // process count
    int myproc = 0;                   // own process number
    int64_t comm = 0;                 // communicator slot (serial: unused)
    bool close_hook_set = false;      // call close_hook on closing
    H5PartCloseHook close_hook = nullptr;
};

// Opens path in the given mode. Write mode creates the file, emptying an
// existing one. Append mode opens an existing file read-write and sets the
// current step to the number of step groups it holds; a missing file is
// created as in write mode. Returns null on failure (see H5PartGetErrorCode).
H5PartFileRecord* H5PartOpenFile(const char* path, int mode);

// Closes everything the record holds and the file, then releases the record.
// Returns the layer's last error code: negative when this call or an earlier
// operation since the file was opened failed on this thread.
int64_t H5PartCloseFile(H5PartFileRecord* f);

// Selects step `step`: closes the current step group, then opens the step's
// group (read mode) or creates it (write and append modes). A step that
// already exists is refused in write and append mode with -22, and no step
// group stays selected.
int64_t H5PartSetStep(H5PartFileRecord* f, int64_t step);

// Sets the particle count of the datasets written next.
int64_t H5PartSetNumParticles(H5PartFileRecord* f, int64_t nparticles);

// Writes `array` (the particle count of doubles) as dataset `name` of the
// current step.
int64_t H5PartWriteDataFloat64(H5PartFileRecord* f, const char* name, const double* array);

// Root-group attributes: a text (stored with its closing zero as signed
// 8-bit characters) or `nelem` values of the HDF5 type `type`.
int64_t H5PartWriteFileAttribString(H5PartFileRecord* f, const char* name, const char* value);
int64_t H5PartWriteFileAttrib(H5PartFileRecord* f, const char* name, hid_t type,
                              const void* value, int64_t nelem);

// An attribute of `nelem` values of `type` on the current step group.
int64_t H5PartWriteStepAttrib(H5PartFileRecord* f, const char* name, hid_t type,
                              const void* value, int64_t nelem);

// Writes an attribute of `nelem` values of `type` on the object `id`.
int64_t H5PartWriteAttrib(hid_t id, const char* name, hid_t type, const void* value, int64_t nelem);

// Number of objects in group `group_name` of `group_id` whose type is
// `type` (-1: any type) and whose name begins with `prefix`; negative on
// failure.
int64_t H5PartCountSteps(hid_t group_id, const char* group_name, int type, const char* prefix);

// Visitor of H5PartCountSteps (HDF5 group iteration).
herr_t H5PartCountStepsVisitor(hid_t group_id, const char* member_name, void* operator_data);

// The default error handler: records `code` as the last error, prints the
// message as an error line when the verbosity level is above 0, returns code.
int64_t H5PartRaiseError(const char* operation, int64_t code, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Prints "<level>: <operation>: <message>" and a line break on standard error.
void H5PartPrintMessage(char level, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Information (level above 2) and debug (level above 3) messages.
void H5PartPrintInfo(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void H5PartPrintDebug(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// HDF5's automatic error handler while the layer is in use: prints HDF5's
// error stack only when the verbosity level is above 4.
herr_t H5PartHDF5ErrorHandler(void* client_data);

// Verbosity level of this thread (starts at 0: nothing is printed).
void H5PartSetVerbosityLevel(int level);
int H5PartGetVerbosityLevel();

// Last error code of this thread (0 when the last open succeeded and nothing
// failed since).
int64_t H5PartGetErrorCode();
