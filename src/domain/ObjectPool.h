#pragma once
// Chunked object pool with a free list: objects live in contiguous chunks,
// and creating or destroying one needs no allocator call once a chunk has
// room. The pool never destroys live objects itself: its owner destroys
// every object it created before the pool goes away.

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <class T>
class CObjectPool
{
public:
    explicit CObjectPool(std::size_t chunkSize = 4096) : m_ChunkSize(chunkSize ? chunkSize : 1) {}
    CObjectPool(const CObjectPool&) = delete;
    CObjectPool& operator=(const CObjectPool&) = delete;

    // Adds one chunk of exactly n slots, handed out in ascending address
    // order before any older free slot.
    void Reserve(std::size_t n)
    {
        if (n == 0)
            return;
        std::unique_ptr<Slot[]> chunk(new Slot[n]);
        Slot* s = chunk.get();
        for (std::size_t i = 0; i + 1 < n; ++i)
            s[i].next = &s[i + 1];
        s[n - 1].next = m_Free;
        m_Free = s;
        m_Chunks.push_back(std::move(chunk));
    }

    // A default-constructed object.
    T* New()
    {
        if (!m_Free)
            Reserve(m_ChunkSize);
        Slot* s = m_Free;
        m_Free = s->next;
        return ::new (static_cast<void*>(s->storage)) T();
    }

    // Destroys p and returns its slot to the free list.
    void Delete(T* p)
    {
        p->~T();
        Slot* s = reinterpret_cast<Slot*>(p);
        s->next = m_Free;
        m_Free = s;
    }

    // Drops every chunk; all objects must have been destroyed.
    void Release()
    {
        m_Chunks.clear();
        m_Free = nullptr;
    }

    std::size_t ChunkCount() const { return m_Chunks.size(); }

private:
    union Slot {
        Slot* next;
        alignas(T) unsigned char storage[sizeof(T)];
        Slot() : next(nullptr) {}
    };

    std::size_t m_ChunkSize;
    std::vector<std::unique_ptr<Slot[]>> m_Chunks;
    Slot* m_Free = nullptr;
};
