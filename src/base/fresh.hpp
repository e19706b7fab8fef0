#pragma once
// A kept record made fresh where it stands: the state a new record has, without a new allocation
// or new pages to touch, for large records that a calculation makes over and over.

#include <memory>

namespace qv {

// `p` holding a value-initialised T, as `std::make_unique<T>()` makes it, in the memory it
// already holds if any.
template <class T>
T& freshvalue(std::unique_ptr<T>& p) {
    if (!p) {
        p = std::make_unique<T>();
    } else {
        std::destroy_at(p.get());
        try {
            std::construct_at(p.get());
        } catch (...) {
            // Its memory holds no object now: let go of it without destroying anything.
            static_cast<void>(p.release());
            throw;
        }
    }
    return *p;
}

}  // namespace qv
