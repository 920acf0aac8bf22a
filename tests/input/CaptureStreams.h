/*
 * Swaps the stream buffers in the constructor and puts them back in the destructor, so nested
 * captures must end in reverse order.
 */
#pragma once
// Captures std::cout and std::cerr for the lifetime of the object.

#include <iostream>
#include <sstream>
#include <string>

class CaptureStreams
{
public:
    CaptureStreams() : oldOut(std::cout.rdbuf(out.rdbuf())), oldErr(std::cerr.rdbuf(err.rdbuf())) {}
    ~CaptureStreams()
    {
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
    }
    std::string Out() const { return out.str(); }
    std::string Err() const { return err.str(); }

private:
    // Declared ahead of the saved pointers: members are initialised in this order, and the swap
    // needs both buffers to exist.
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* oldOut;
    std::streambuf* oldErr;
};
