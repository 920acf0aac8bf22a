/*
 * Keeps a console pointer for each thread, null meaning standard output; scopes restore what they
 * replaced, so nested ones must end in reverse order.
 */
#include "domain/ConsoleStream.h"

#include <iostream>

namespace {
thread_local std::ostream* g_Console = nullptr;
}

namespace Tolva {

std::ostream& ConsoleStream()
{
    return g_Console ? *g_Console : std::cout;
}

ScopedConsoleStream::ScopedConsoleStream(std::ostream* console) : m_Previous(g_Console)
{
    if (console)
        g_Console = console;
}

ScopedConsoleStream::~ScopedConsoleStream()
{
    g_Console = m_Previous;
}

} // namespace Tolva
