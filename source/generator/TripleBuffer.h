// Hands a value from one writer thread to one reader thread without either ever waiting: three slots, the
// writer fills its own, then swaps it with the middle one in one atomic exchange; the reader swaps the middle
// one with its own when a new value is there. The reader always sees the latest complete value; `T` must be
// trivially copyable.
#pragma once

#include <atomic>
#include <type_traits>

namespace generator {

template <typename T>
class TTripleBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    // The writer's slot (the writer thread only), and its index (0 to 2).
    T& Back() { return m_slots[m_back]; }
    unsigned BackIndex() const { return m_back; }
    // Makes the writer's slot the latest value.
    void Publish() { m_back = m_middle.exchange(m_back | kFresh, std::memory_order_acq_rel) & kIndex; }

    // The reader thread only: takes up the latest value if there is a new one; returns whether it did.
    bool Take() {
        if (!(m_middle.load(std::memory_order_relaxed) & kFresh)) return false;
        m_front = m_middle.exchange(m_front, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    const T& Front() const { return m_slots[m_front]; }

  private:
    static constexpr unsigned kIndex = 3, kFresh = 4;
    T m_slots[3]{};
    unsigned m_back = 0, m_front = 2;
    std::atomic<unsigned> m_middle{1};
};

}  // namespace generator
