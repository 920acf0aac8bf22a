#pragma once
// Chunked object pool with a free list: objects live in contiguous chunks,
// and creating or destroying one needs no allocator call once a chunk has
// room. A chunk is taken from the allocator unwritten: its slots are handed
// out in ascending address order from the newest chunk's untouched end, so
// a chunk's memory is touched only as far as objects were made in it (a
// large chunk costs address space, not memory, until it is used). The pool
// never destroys live objects itself: its owner destroys every object it
// created before the pool goes away.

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
        std::unique_ptr<Slot[], FreeChunk> chunk(static_cast<Slot*>(
            ::operator new(n * sizeof(Slot), std::align_val_t(alignof(Slot)))));
        // The untouched rest of the chunk before goes ahead of the older
        // free slots, in ascending order, behind the new chunk.
        for (Slot* s = m_End; s != m_Next;) {
            --s;
            s->next = m_Free;
            m_Free = s;
        }
        m_Next = chunk.get();
        m_End = m_Next + n;
        m_Chunks.push_back(std::move(chunk));
    }

    // A default-constructed object.
    T* New()
    {
        Slot* s;
        if (m_Next != m_End) {
            s = m_Next++;
        } else {
            if (!m_Free) {
                Reserve(m_ChunkSize);
                return New();
            }
            s = m_Free;
            m_Free = s->next;
        }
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
        m_Free = m_Next = m_End = nullptr;
    }

    std::size_t ChunkCount() const { return m_Chunks.size(); }

private:
    union Slot {
        Slot* next;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    struct FreeChunk
    {
        void operator()(Slot* p) const { ::operator delete(p, std::align_val_t(alignof(Slot))); }
    };

    std::size_t m_ChunkSize;
    std::vector<std::unique_ptr<Slot[], FreeChunk>> m_Chunks;
    Slot* m_Free = nullptr;
    // The newest chunk's slots from m_Next on were never handed out.
    Slot* m_Next = nullptr;
    Slot* m_End = nullptr;
};
