#pragma once
// A table of plain values that starts all zero and takes memory only where
// it is written: the system hands out a page of it when the page is first
// touched, so a table with one entry per grid node or cell, of which a step
// reaches the few entries around the bodies, costs what the bodies reach
// and not what the grid holds (filling a vector of that length touches
// every page, which on a large grid takes longer than many steps).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <type_traits>
#include <vector>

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
        // already held they are still zero. The table reserves no memory for
        // its length: a grid's table larger than the machine's memory, of
        // which the bodies touch a few pages, is not refused for its size.
        const std::size_t bytes = (n * sizeof(T) + kPage - 1) / kPage * kPage;
        if (bytes > m_Bytes) {
            void* p = m_Data ? mremap(m_Data, m_Bytes, bytes, MREMAP_MAYMOVE)
                             : mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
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

// A list of plain values over a CZeroedTable: entries past the length read
// zero, so a list made as long as a grid's lattice (every entry null) costs
// memory only in the pages of the entries set, and one that grows past its
// room moves without copying.
template <class T> class CZeroedList
{
public:
    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T& operator[](std::size_t i) { return m_Table.data()[i]; }
    const T& operator[](std::size_t i) const { return m_Table.data()[i]; }
    T* begin() { return m_Table.data(); }
    T* end() { return m_Table.data() + m_Size; }
    const T* begin() const { return m_Table.data(); }
    const T* end() const { return m_Table.data() + m_Size; }
    T& back() { return m_Table.data()[m_Size - 1]; }

    void push_back(const T& v)
    {
        if (m_Size == m_Table.size())
            m_Table.Grow(m_Size < 512 ? 1024 : 2 * m_Size);
        m_Table.data()[m_Size++] = v;
    }
    // Sets the length: new entries are zero, entries cut off become zero.
    void resize(std::size_t n)
    {
        if (n < m_Size) {
            for (std::size_t i = n; i < m_Size; ++i)
                m_Table.data()[i] = T();
        } else {
            m_Table.Grow(n);
        }
        m_Size = n;
    }
    // Empty, the memory given back.
    void clear()
    {
        m_Table.Release();
        m_Size = 0;
    }
    // n zero entries.
    void AssignZero(std::size_t n)
    {
        clear();
        resize(n);
    }

private:
    CZeroedTable<T> m_Table;
    std::size_t m_Size = 0;
};

// One list of values per entry of a large table (a grid's cells): an entry
// whose list was never asked for by a writer costs only its zero index, so
// the table may be as long as the grid and filled where the bodies are.
template <class T> class CSparseLists
{
public:
    std::size_t size() const { return m_Size; }
    // The list of entry i, made empty when first asked for.
    std::vector<T>& operator[](std::size_t i)
    {
        std::uint32_t& k = m_Index[i];
        if (k == 0) {
            m_Lists.emplace_back();
            k = static_cast<std::uint32_t>(m_Lists.size());
        }
        return m_Lists[k - 1];
    }
    const std::vector<T>& operator[](std::size_t i) const
    {
        static const std::vector<T> none;
        const std::uint32_t k = m_Index[i];
        return k == 0 ? none : m_Lists[k - 1];
    }
    // The lists made so far (each entry's at most once), in the order made.
    typename std::deque<std::vector<T>>::iterator begin() { return m_Lists.begin(); }
    typename std::deque<std::vector<T>>::iterator end() { return m_Lists.end(); }
    // n entries, every list empty; the memory of the old lists given back.
    void assign(std::size_t n)
    {
        m_Index.Release();
        m_Lists.clear();
        m_Index.Grow(n);
        m_Size = n;
    }

private:
    CZeroedTable<std::uint32_t> m_Index; // 1 + place in m_Lists, 0 for none
    std::deque<std::vector<T>> m_Lists;
    std::size_t m_Size = 0;
};
