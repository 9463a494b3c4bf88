#pragma once

#include <cstddef>
#include <cstdint>

namespace tyx::core {

// Storage of objects by size class, behind Object's operator new and delete,
// and of the small buffers that some objects hold (envelope keys).
//
// A demo load makes tens of thousands of objects of a handful of sizes one
// after the other. Taken from the general heap, each new page of them costs a
// page fault and each object a search of malloc's bins. Here every size up to
// `largest` (rounded up to `granule`) has a list of free slots; new slots are
// cut from chunks of `chunkSize` bytes, aligned to their size and marked for
// huge pages, so that a load of megabytes of objects faults a few times
// instead of thousands. Larger sizes go to the general heap.
//
// A released slot goes back to the list of its size and is reused by the next
// object of that size; chunks are kept for the life of the process (a reload
// refills the slots the previous demo freed). Objects live on the one program
// thread, as their reference counts do: the lists are not locked.
//
// Built with AddressSanitizer, every object comes from the general heap, so
// that a use after free is still seen.
class ObjectPool {
public:
    static constexpr size_t granule = 16;
    static constexpr size_t largest = 1024;
    static constexpr size_t chunkSize = size_t(1) << 21;

    // Whether sizes up to `largest` come from the pool in this build.
    static bool enabled();

    // `size` bytes aligned to `granule`; throws std::bad_alloc when no memory
    // is left.
    static void* allocate(size_t size);
    // Gives back storage from allocate(`size`), with the same size.
    static void release(void* storage, size_t size);

    // Bytes of chunks taken from the system so far (for tests and benches).
    static size_t reservedBytes();
};

} // namespace tyx::core
