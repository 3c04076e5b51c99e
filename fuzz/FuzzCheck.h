// What a fuzz target does when an invariant breaks: says which, and aborts so
// that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                      \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

namespace tk52::fuzz {

// Reads the fuzzer's input front to back; past the end every read gives 0.
class Input {
  public:
    Input(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::size_t left() const { return size_ - pos_; }
    unsigned char byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    unsigned word() { return static_cast<unsigned>(byte()) << 8 | byte(); }
    // Up to n bytes (fewer at the end).
    const unsigned char* take(std::size_t& n) {
        if (n > left()) n = left();
        const unsigned char* p = data_ + pos_;
        pos_ += n;
        return p;
    }

  private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace tk52::fuzz
