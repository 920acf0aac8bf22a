#pragma once
// A table of plain values that starts all zero and takes memory only where
// it is written: the system hands out a page of it when the page is first
// touched, so a table with one entry per grid node or cell, of which a step
// reaches the few entries around the bodies, costs what the bodies reach
// and not what the grid holds (filling a vector of that length touches
// every page, which on a large grid takes longer than many steps).

#include <cstddef>
#include <new>
#include <type_traits>

#include <sys/mman.h>

template <class T> class CZeroedTable
{
    static_assert(std::is_trivially_copyable<T>::value, "the entries are plain values, zero at first");

public:
    CZeroedTable() = default;
    ~CZeroedTable() { Release(); }
    CZeroedTable(const CZeroedTable&) = delete;
    CZeroedTable& operator=(const CZeroedTable&) = delete;

    std::size_t size() const { return m_Size; }
    T& operator[](std::size_t i) { return m_Data[i]; }
    const T& operator[](std::size_t i) const { return m_Data[i]; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }

    // Makes the table at least n entries long: the entries it has keep their
    // values, the new ones are zero. Throws std::bad_alloc when the system
    // refuses the address space.
    void Grow(std::size_t n)
    {
        if (n <= m_Size)
            return;
        if (n > (static_cast<std::size_t>(-1) - kPage) / sizeof(T))
            throw std::bad_alloc();
        // Entries past the old length were never written: in the pages
        // already held they are still zero.
        const std::size_t bytes = (n * sizeof(T) + kPage - 1) / kPage * kPage;
        if (bytes > m_Bytes) {
            void* p = m_Data ? mremap(m_Data, m_Bytes, bytes, MREMAP_MAYMOVE)
                             : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            m_Data = static_cast<T*>(p);
            m_Bytes = bytes;
        }
        m_Size = n;
    }

    // Gives the memory back; the table is empty.
    void Release()
    {
        if (m_Data)
            munmap(m_Data, m_Bytes);
        m_Data = nullptr;
        m_Size = m_Bytes = 0;
    }

private:
    static constexpr std::size_t kPage = 4096;
    T* m_Data = nullptr;
    std::size_t m_Size = 0;
    std::size_t m_Bytes = 0;
};
