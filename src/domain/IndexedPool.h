#pragma once
// Object storage addressed by index: the object of index i lives in slot i
// of a lattice of slots, so objects whose indices are close lie close in
// memory whatever the order they were made in (a pass that walks them in
// index order walks memory in order). The slots come in blocks of 4096,
// each taken from the allocator unwritten when its first object is made:
// a block's memory is touched only where objects were made in it, and a
// block no index reaches costs nothing. The pool never destroys live
// objects itself: its owner destroys every object it made before the pool
// goes away.

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <class T> class CIndexedPool
{
public:
    // Room for the indices 0 .. count - 1.
    explicit CIndexedPool(std::size_t count) : m_Blocks((count + kMask) >> kShift) {}
    CIndexedPool(const CIndexedPool&) = delete;
    CIndexedPool& operator=(const CIndexedPool&) = delete;

    // A default-constructed object in slot i (which holds none).
    T* New(std::size_t i)
    {
        std::unique_ptr<Slot[], FreeBlock>& block = m_Blocks[i >> kShift];
        if (!block)
            block.reset(static_cast<Slot*>(::operator new(kBlock * sizeof(Slot), std::align_val_t(alignof(Slot)))));
        return ::new (static_cast<void*>(block[i & kMask].storage)) T();
    }

    // Destroys p; its slot is free for the same index again.
    static void Delete(T* p) { p->~T(); }

    // Blocks taken so far.
    std::size_t BlockCount() const
    {
        std::size_t n = 0;
        for (const auto& b : m_Blocks)
            n += b != nullptr;
        return n;
    }

private:
    static constexpr std::size_t kShift = 12;
    static constexpr std::size_t kBlock = std::size_t(1) << kShift;
    static constexpr std::size_t kMask = kBlock - 1;
    struct Slot
    {
        alignas(T) unsigned char storage[sizeof(T)];
    };
    struct FreeBlock
    {
        void operator()(Slot* p) const { ::operator delete(p, std::align_val_t(alignof(Slot))); }
    };
    std::vector<std::unique_ptr<Slot[], FreeBlock>> m_Blocks;
};
