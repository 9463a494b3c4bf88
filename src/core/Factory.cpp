/*
 * Implements the class registry and the object-stream reader and writer. Registering a class maps
 * the hash of its mangled type name to its demangled class name, and the hash of that class name
 * to its creator. Writing looks up the class name and emits a chunk header, the name and an
 * identifier from identifierOf. Reading parses the same records and creates objects through a
 * small cache of recently seen class names. Pointer slots are queued in pendingPointers_ until
 * link() builds an IdentifierIndex over objectIds_, fills each slot, hands objectsRead_ over and
 * resets everything through clearLinker().
 */
#include "core/Factory.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "core/Log.h"
#include "io/Archive.h"
#include "io/ChunkHeader.h"
#include "io/Field.h"

namespace tyx::core {

namespace {

// Both record kinds share the header format; a pointer record carries only the class name and
// identifier, with no object body after it.
constexpr io::ChunkHeader objectHeader("FOBJ", 1, 1);
constexpr io::ChunkHeader pointerHeader("FPTR", 1, 1);

// On any demangling failure the mangled name comes back unchanged; the buffer the ABI call
// allocates is released with std::free.
std::string demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// typeNames_ is keyed by this hash of the mangled name, while creators_ is keyed by the hash of
// the demangled class name.
uint64_t typeHash(const std::type_info& type) { return hashName(type.name()); }

[[noreturn]] void fail(const std::string& message) { throw FactoryException(message); }

} // namespace

void Factory::IdentifierIndex::build(const std::vector<uint64_t>& ids) {
    // Bounded by the records read, never by the identifiers they claim.
    const size_t denseSize = ids.size() * 2 + 64;
    dense_.assign(denseSize, 0);
    sparse_.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
        // An identifier below denseSize keeps only its first index, stored as i + 1 so that 0
        // means absent. For example, ids {5, 5, 900} give denseSize 70, dense_[5] = 1 (the second
        // 5 is ignored) and sparse_ = {(900, 2)}.
        if (ids[i] < denseSize) {
            uint32_t& entry = dense_[size_t(ids[i])];
            if (entry == 0) entry = uint32_t(i + 1);
        } else {
            // Sparse entries hold the 0-based index; sorting by (id, index) puts the first record
            // of a repeated identifier first, where find's lower_bound with index 0 lands.
            sparse_.emplace_back(ids[i], uint32_t(i));
        }
    }
    std::sort(sparse_.begin(), sparse_.end());
}

int64_t Factory::IdentifierIndex::find(uint64_t id) const {
    // The -1 turns a stored i + 1 back into i and an absent 0 into -1.
    if (id < dense_.size()) return int64_t(dense_[size_t(id)]) - 1;
    const auto at = std::lower_bound(sparse_.begin(), sparse_.end(), std::pair<uint64_t, uint32_t>(id, 0));
    return at != sparse_.end() && at->first == id ? int64_t(at->second) : -1;
}

// A function-local static is constructed on its first call, so creators registering during static
// initialisation of other translation units still find the factory ready.
Factory& Factory::instance() {
    static Factory factory;
    return factory;
}

Factory::Factory()
    : typeNames_(registryCapacity), creators_(registryCapacity) {}

std::string Factory::typeName(const std::type_info& type) { return "class " + demangle(type.name()); }

std::string Factory::className(const std::type_info& type) { return demangle(type.name()); }

// A duplicate is detected by the mangled-name hash and throws before either table changes; the
// class name is hashed before it is moved into creators_.
bool Factory::registerCreator(const std::type_info& type, const Creator* creator) {
    if (!creator) return false;
    const uint64_t hash = typeHash(type);
    if (typeNames_.find(hash))
        fail("tyx::core::Factory::registerCreator() '" + typeName(type) + "' already registered");
    std::string name = className(type);
    Log::instance().print("Factory registered '%s'", name.c_str());
    const uint64_t nameHash = hashName(name);
    typeNames_.insert(hash, type.name(), name);
    creators_.insert(nameHash, std::move(name), creator);
    return true;
}

const std::string* Factory::registeredName(const std::type_info& type) const { return typeNames_.find(typeHash(type)); }

std::string Factory::classNameOf(const Object& object) const {
    const std::string* name = registeredName(typeid(object));
    return name ? *name : std::string();
}

// An unknown name gives nullptr; otherwise the creator returns a new object with reference count
// 0.
Object* Factory::create(const std::string& name) const {
    const Creator* const* creator = creators_.find(hashName(name));
    return creator ? (*creator)->create() : nullptr;
}

const Factory::RecentClass* Factory::creatorOf(std::string_view name) {
    // A stream names a handful of classes over and over: each name has a
    // slot in a small cache, picked from its length and its last eight
    // bytes (cheaper than the table's hash), compared with before the name
    // is hashed.
    const size_t size = name.size();
    uint64_t tail = 0;
    // A name shorter than eight bytes fills only the low bytes of tail, and the rest stay zero, so
    // the length mixed in below still tells such names apart.
    std::memcpy(&tail, name.data() + (size >= 8 ? size - 8 : 0), std::min<size_t>(size, 8));
    static_assert(std::tuple_size_v<decltype(recentClasses_)> == 64);
    // The multiply spreads the bits of tail and size, and the top six bits (>> 58) pick one of the
    // 64 slots.
    RecentClass& slot = recentClasses_[size_t(((tail ^ size) * 0x9E3779B97F4A7C15ull) >> 58)];
    // A hit needs the whole name to match, so names sharing a slot only evict each other. An
    // unregistered name returns before the slot is touched.
    if (slot.creator && slot.name == name) return &slot;
    const Creator* const* creator = creators_.find(hashName(name));
    if (!creator) return nullptr;
    slot.name.assign(name);
    slot.creator = *creator;
    return &slot;
}

std::vector<std::string> Factory::registeredClasses() {
    std::vector<std::string> names;
    creators_.forEach([&](const std::string& name, const Creator*) { names.push_back(name); });
    std::sort(names.begin(), names.end());
    return names;
}

// Identifiers restart at 1 and the pointer count at 0 for each stream.
void Factory::beginWrite() {
    writeIds_.clear();
    pointersWritten_ = 0;
}

// The writer keeps to the reader's limits, so that every stream written can
// be read back.
uint64_t Factory::identifierOf(const Object* object) {
    // The new identifier is computed before the insertion, so the first object gets 1. An object
    // met again keeps its identifier. An object past the limit is erased again before the throw,
    // so the map never holds more than maxLinkedObjects entries.
    auto [it, inserted] = writeIds_.try_emplace(object, writeIds_.size() + 1);
    if (inserted && writeIds_.size() > maxLinkedObjects) {
        writeIds_.erase(it);
        fail("tyx::core::Factory::writeToStream() more than " + std::to_string(maxLinkedObjects) + " objects");
    }
    return it->second;
}

// Every check that can throw runs before any byte is written, so a rejected object leaves no bytes
// in `out`.
bool Factory::writeToStream(std::ostream& out, const Object* object) {
    if (!object) fail("tyx::core::Factory::writeToStream() null pointer object");
    const std::type_info& type = typeid(*object);
    if (!object->isStreamable())
        fail("tyx::core::Factory::writeToStream() class'" + typeName(type) + "' is not streamable");
    const std::string* name = registeredName(type);
    if (!name) fail("tyx::core::Factory::writeToStream() class'" + typeName(type) + "' not registered");
    if (name->empty()) fail("tyx::core::Factory::writeToStream() unable to find className '" + typeName(type) + "'");
    if (!io::writeChunkHeader(out, objectHeader) || !io::writeString(out, *name) ||
        !io::writeValue(out, identifierOf(object)))
        fail("tyx::core::Factory::writeToStream() failed to write '" + typeName(type) + "' meta-data");
    if (!object->writeToStream(out))
        fail("tyx::core::Factory::writeToStream() failed to write '" + typeName(type) + "' object");
    return true;
}

// Unless `done` is set at the end, the guard's destructor runs during the unwinding of any throw
// below and marks the read as failed for link().
Object* Factory::readFromStream(std::istream& in) {
    // Any failure below may leave queued slots inside objects that are about
    // to be destroyed; link() must not touch them.
    struct FailureGuard {
        bool& failed;
        bool done = false;
        ~FailureGuard() {
            if (!done) failed = true;
        }
    } guard{readFailed_};
    struct NestingGuard {
        int& depth;
        explicit NestingGuard(int& d) : depth(++d) {}
        ~NestingGuard() { --depth; }
    } nesting(nesting_);
    // The depth is raised on construction, so this record counts; its destructor lowers the depth
    // on every exit, throws included.
    if (nesting_ > maxNesting) fail("tyx::core::Factory::readFromStream() objects nested too deeply");

    io::Reader ar(in);
    if (!ar.header(objectHeader)) fail("tyx::core::Factory::readFromStream() wrong object type header");
    // The name is looked at in the stream's buffer, or read into storage
    // kept between records (the nested reads below reuse it); it is not used
    // past the identifier, and later messages name the class from the object.
    std::string_view name;
    // The name may be backed by nameBuffer_, which nested reads inside the object body overwrite,
    // so later messages use found->name or the object's own class.
    if (!ar.textView(name, nameBuffer_)) fail("tyx::core::Factory::readFromStream() unable to read className");
    if (name.empty()) fail("tyx::core::Factory::readFromStream() empty className");
    const RecentClass* found = creatorOf(name);
    if (!found) fail("tyx::core::Factory::readFromStream() class '" + std::string(name) + "' not registered");
    const Creator* creator = found->creator;
    uint64_t id = 0;
    if (!ar.field(id)) fail("tyx::core::Factory::readFromStream() unable to read identifier of '" + found->name + "'");

    // The Ref owns the object at once, so a throw while reading its body frees it.
    Ref<Object> object(creator->create());
    if (!object->readFromStream(in))
        fail("tyx::core::Factory::readFromStream() failed to read '" + classNameOf(*object) + "' object");
    // Objects nested in this body were pushed already, so they count before their parent.
    if (objectsRead_.size() >= maxLinkedObjects)
        fail("tyx::core::Factory::readFromStream() more than " + std::to_string(maxLinkedObjects) + " objects");
    // An object owned in several places is written once per owner under one
    // identifier: each record is an object of its own, pointers take the first.
    objectIds_.push_back(id);
    // objectIds_ and objectsRead_ grow together, so index i of one belongs to index i of the
    // other.
    objectsRead_.push_back(object);
    guard.done = true;
    return object.get();
}

bool Factory::writePointerToStream(std::ostream& out, const Object* object) {
    if (!object) fail("tyx::core::Factory::writePointerToStream() null pointer object");
    const std::type_info& type = typeid(*object);
    if (!object->isStreamable())
        fail("tyx::core::Factory::writePointerToStream() class'" + typeName(type) + "' is not streamable");
    const std::string* name = registeredName(type);
    if (!name) fail("tyx::core::Factory::writePointerToStream() class '" + typeName(type) + "' not registered");
    if (name->empty()) fail("tyx::core::Factory::writePointerToStream() unable to find class '" + typeName(type) + "'");
    // The count is raised before the test, so pointer number maxLinkedPointers + 1 throws.
    if (++pointersWritten_ > maxLinkedPointers)
        fail("tyx::core::Factory::writePointerToStream() more than " + std::to_string(maxLinkedPointers) + " pointers");
    if (!io::writeChunkHeader(out, pointerHeader) || !io::writeString(out, *name) ||
        !io::writeValue(out, identifierOf(object)))
        fail("tyx::core::Factory::writePointerToStream() unable to write pointer  '" + typeName(type) + "'");
    return true;
}

bool Factory::queuePointer(std::istream& in, Slot slot) {
    auto expected = [&] { return typeName(*slot.expected); };
    io::Reader ar(in);
    if (!ar.header(pointerHeader))
        fail("tyx::core::Factory::readPointerFromStream() unable to read header for '" + expected() + "'");
    std::string_view name;
    if (!ar.textView(name, nameBuffer_))
        fail("tyx::core::Factory::readPointerFromStream() unable to read class name for '" + expected() + "'");
    // Only registration is checked here; whether the object fits the slot's class is left to
    // slot.assign in link().
    if (!creatorOf(name))
        fail("tyx::core::Factory::readPointerFromStream() class '" + std::string(name) + "' not registered");
    uint64_t id = 0;
    if (!ar.field(id))
        fail("tyx::core::Factory::readPointerFromStream() unable to read pointer to '" + expected() + "'");

    if (pendingPointers_.size() >= maxLinkedPointers)
        fail("tyx::core::Factory::readPointerFromStream() more than " + std::to_string(maxLinkedPointers) +
             " pointers");
    // The slot is kept by address; its target stays empty until link().
    pendingPointers_.push_back({id, slot});
    return true;
}

bool Factory::link(std::vector<Ref<Object>>* objectsRead) {
    // The queued slots may lie in objects already destroyed, so none is touched and all state is
    // dropped.
    if (readFailed_) {
        Log::instance().write("Factory: link skipped after a failed read");
        clearLinker();
        return false;
    }
    IdentifierIndex index;
    index.build(objectIds_);
    // Slots and objects lie all over the heap: those of the pointer a few
    // places ahead are fetched while this one is filled.
    constexpr size_t ahead = 8;
    // The slot and object eight entries ahead are prefetched, the slot with write intent.
    for (size_t i = 0; i < pendingPointers_.size(); ++i) {
        if (i + ahead < pendingPointers_.size()) {
            const PendingPointer& next = pendingPointers_[i + ahead];
            __builtin_prefetch(next.slot.target, 1);
            if (const int64_t at = index.find(next.id); at >= 0) __builtin_prefetch(objectsRead_[size_t(at)].get());
        }
        const PendingPointer& pending = pendingPointers_[i];
        // An identifier with no object record yields null, which assign stores as an empty
        // reference and accepts.
        const int64_t found = index.find(pending.id);
        Object* object = found < 0 ? nullptr : objectsRead_[size_t(found)].get();
        const Slot& slot = pending.slot;
        // assign fails only for a non-null object of another class, so `object` is non-null in the
        // log call below.
        if (slot.assign(slot.target, slot.index, object)) continue;
        Log::instance().print("Factory: pointer to '%s' cannot fill a '%s' field; left empty",
                              classNameOf(*object).c_str(), className(*slot.expected).c_str());
    }
    // An empty vector takes the whole list by swap; otherwise the objects are moved onto its end
    // in the order they were read.
    if (objectsRead && objectsRead->empty())
        objectsRead->swap(objectsRead_);
    else if (objectsRead)
        objectsRead->insert(objectsRead->end(), std::make_move_iterator(objectsRead_.begin()),
                            std::make_move_iterator(objectsRead_.end()));
    // Objects that no owner and no caller vector took lose their last reference here and are
    // freed.
    clearLinker();
    return true;
}

void Factory::clearLinker() {
    // The storage goes too: a large load does not keep it after linking.
    pendingPointers_ = {};
    objectsRead_ = {};
    objectIds_ = {};
    readFailed_ = false;
}

} // namespace tyx::core
