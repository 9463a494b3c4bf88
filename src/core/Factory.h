#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Creator.h"
#include "core/NameTable.h"
#include "core/Object.h"
#include "core/Ref.h"
#include "core/TypeCast.h"

namespace tyx::core {

// Every failure of the factory. The message starts with the qualified name
// of the operation that failed.
class FactoryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The class registry and the object-stream reader and writer.
//
// An owned object is written as an object record ("FOBJ" v1.1, class name,
// identifier, then the object's own fields); a reference to a shared object
// as a pointer record ("FPTR" v1.1, class name, identifier). Reading collects
// the places that pointer records ask to fill; link() fills them once the
// whole stream has been read, so references may point forwards or backwards.
//
// Reading a stream: clearLinker(), read the blocks, link(). Until link() the
// slots named by pointer records are empty and must stay at their addresses.
class Factory {
public:
    static constexpr size_t registryCapacity = 2048;
    // A stream holds at most this many object records, and at most
    // maxLinkedPointers pointer records; past either a read fails. The
    // linker's storage grows with the records actually read (never with the
    // identifiers they claim), and linking is linear in them.
    static constexpr size_t maxLinkedObjects = 1'000'000;
    static constexpr size_t maxLinkedPointers = 4 * maxLinkedObjects;
    // Object records nested inside each other deeper than this fail the read
    // instead of exhausting the stack.
    static constexpr int maxNesting = 256;

    static Factory& instance();

    // Registers the creator of `type`. Throws when the type is registered
    // already; a null creator returns false.
    bool registerCreator(const std::type_info& type, const Creator* creator);

    // Object records. readFromStream returns the new object; the linker keeps
    // a reference to it until link() or clearLinker(), so an object that no
    // owner takes is freed then.
    bool writeToStream(std::ostream& out, const Object* object);
    Object* readFromStream(std::istream& in);

    // Pointer records. The slot is filled by link() when the stream held an
    // object of the slot's class under the identifier; an object of another
    // class leaves the slot empty and logs both class names.
    bool writePointerToStream(std::ostream& out, const Object* object);
    template <class T> bool readPointerFromStream(std::istream& in, Ref<T>& slot) {
        return queuePointer(in, Slot{&slot, 0, &typeid(T), &assignRef<T>});
    }
    // Appends an empty entry to `list` and queues it like a single slot.
    template <class T> bool readPointerIntoList(std::istream& in, std::vector<Ref<T>>& list) {
        list.emplace_back();
        return queuePointer(in, Slot{&list, list.size() - 1, &typeid(T), &assignListItem<T>});
    }

    // Object records may repeat an identifier (an object owned in several
    // places is written once per owner): each makes an object of its own, and
    // pointer records under it get the first.
    //
    // Fills every queued slot, then clears the linker. After a failed object
    // read the slots may lie in destroyed objects: link() then only clears and
    // returns false. When `objectsRead` is given, every object read since
    // clearLinker() is appended to it (kept alive), so that the caller can
    // check the linked graph before objects that nobody owns are freed; they
    // come in the order they were read.
    bool link(std::vector<Ref<Object>>* objectsRead = nullptr);
    void clearLinker();

    // Starts a new stream for writing: identifiers are numbered from 1 in the
    // order the writer first meets each object, so the same graph always gives
    // the same bytes. A stream past the reader's limits (maxLinkedObjects
    // objects, maxLinkedPointers pointers) fails to write.
    void beginWrite();

    // The registered class name of an object's dynamic class ("tyx::vg::Path"),
    // or empty when it is not registered.
    std::string classNameOf(const Object& object) const;
    // A new object of a registered class, or nullptr.
    Object* create(const std::string& className) const;
    // Every registered class name, sorted.
    std::vector<std::string> registeredClasses();

    // "class tyx::vg::Path": the readable type name used in messages.
    static std::string typeName(const std::type_info& type);
    // "tyx::vg::Path".
    static std::string className(const std::type_info& type);

    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

private:
    Factory();

    struct Slot {
        void* target = nullptr;
        size_t index = 0;
        const std::type_info* expected = nullptr;
        // Stores `object` when it is of the slot's class; false otherwise.
        bool (*assign)(void* target, size_t index, Object* object) = nullptr;
    };

    template <class T> static bool assignRef(void* target, size_t, Object* object) {
        T* typed = fastCast<T>(object);
        if (object && !typed) return false;
        *static_cast<Ref<T>*>(target) = typed;
        return true;
    }
    template <class T> static bool assignListItem(void* target, size_t index, Object* object) {
        T* typed = fastCast<T>(object);
        if (object && !typed) return false;
        auto& list = *static_cast<std::vector<Ref<T>>*>(target);
        if (index < list.size()) list[index] = typed;
        return true;
    }

    bool queuePointer(std::istream& in, Slot slot);
    uint64_t identifierOf(const Object* object);
    const std::string* registeredName(const std::type_info& type) const;


    NameTable<std::string> typeNames_;   // mangled type name -> class name
    NameTable<const Creator*> creators_; // class name -> creator
    struct PendingPointer {
        uint64_t id = 0;
        Slot slot;
    };
    // The object a pointer record names: the first one read under its
    // identifier, or null. Built by link() over the records read.
    class IdentifierIndex {
    public:
        void build(const std::vector<uint64_t>& ids);
        // The index in objectsRead_ of the first record under `id`, or -1.
        int64_t find(uint64_t id) const;

    private:
        // Identifiers below dense_.size() (writers number them from 1, so
        // nearly all are) map through a table as long as a small multiple of
        // the records read: index + 1, 0 when absent. Any others are kept
        // sorted by identifier, then by index, and bisected.
        std::vector<uint32_t> dense_;
        std::vector<std::pair<uint64_t, uint32_t>> sparse_;
    };

    std::vector<PendingPointer> pendingPointers_; // in the order read
    std::vector<Ref<Object>> objectsRead_;        // in the order read
    std::vector<uint64_t> objectIds_;             // identifier of each of objectsRead_
    std::string nameBuffer_; // class name of the record being read
    // Class names read with their creators, tried before the table.
    struct RecentClass {
        std::string name;
        const Creator* creator = nullptr;
    };
    // The class registered under a name read from a stream (its name kept
    // here and its creator, valid until the next lookup), or null.
    const RecentClass* creatorOf(std::string_view name);
    std::array<RecentClass, 64> recentClasses_;
    bool readFailed_ = false;
    int nesting_ = 0;
    std::unordered_map<const Object*, uint64_t> writeIds_;
    size_t pointersWritten_ = 0;
};

// Base of every creator: registers itself with the factory when its one
// static instance is constructed, and makes default-constructed T objects.
//
//     class PathCreator final : public core::CreatorFor<Path> {};
//     static PathCreator pathCreator;
template <class T> class CreatorFor : public Creator {
public:
    CreatorFor() { Factory::instance().registerCreator(typeid(T), this); }
    Object* create() const override { return new T(); }
};

} // namespace tyx::core
