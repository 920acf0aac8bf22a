/*
 * Finds the writer library at run time and hands out its function table. Writers runs Load once
 * and keeps the outcome, table or error text; Load itself never throws, so a failure surfaces as
 * an exception in Writers.
 */
#include "mpm/WriterLibrary.h"

#include "domain/Exception.h"

#include <dlfcn.h>

#include <string>

namespace {

const char* const kLibraryName = "libtolvapp_writers.so";

struct Loaded
{
    const TolvaWriterTable* Table = nullptr;
    std::string Error;
};

Loaded Load()
{
    Loaded result;
    // The folder this library was loaded from.
    std::string path = kLibraryName;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&Tolva::Writers), &info) != 0 && info.dli_fname) {
        const std::string self = info.dli_fname;
        const std::size_t slash = self.rfind('/');
        // With "/opt/a/libx.so" the path becomes "/opt/a/libtolvapp_writers.so"; without a slash
        // it stays the bare name, which dlopen looks up on its search path.
        if (slash != std::string::npos)
            path = self.substr(0, slash + 1) + kLibraryName;
    }
    // RTLD_NOW makes unresolved functions fail here, not in the middle of a run.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && path != kLibraryName)
        handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        result.Error = std::string("cannot load the result writer library ") + path + ": " + (why ? why : "");
        return result;
    }
    using Entry = const TolvaWriterTable* (*)();
    Entry entry = reinterpret_cast<Entry>(dlsym(handle, TOLVA_WRITER_TABLE_ENTRY));
    const TolvaWriterTable* table = entry ? entry() : nullptr;
    if (!table || table->Version != kTolvaWriterTableVersion) {
        result.Error = std::string("the result writer library ") + path + " does not match this solver";
        return result;
    }
    // The handle stays open because the table's functions must remain mapped.
    result.Table = table;
    return result;
}

} // namespace

const TolvaWriterTable& Tolva::Writers()
{
    // A failed load is kept too: later calls throw the same error without retrying.
    static const Loaded loaded = Load();
    if (!loaded.Table)
        throw CException("*** Error *** " + loaded.Error, "src/mpm/WriterLibrary", __LINE__, __DATE__, __TIME__);
    return *loaded.Table;
}
