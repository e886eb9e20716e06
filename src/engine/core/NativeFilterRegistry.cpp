/*
 * Keeps one process-wide list of native filter factories, each under an exact name, with one mutex
 * around the list so that registration, lookup and creation can come from any thread. Create
 * copies the matching factory under the lock and calls it only after the lock is released.
 */
#include "engine/core/NativeFilterRegistry.h"

#include <algorithm>

TNativeFilterRegistry& TNativeFilterRegistry::Instance() {
    // A function-local static is built on first use, and C++11 makes that first construction
    // thread-safe.
    static TNativeFilterRegistry instance;
    return instance;
}

bool TNativeFilterRegistry::Register(const std::string& name, TNativeFilterFactory factory) {
    // An empty name or an empty factory is refused before locking; a duplicate name is refused by
    // the linear scan below.
    if (name.empty() || !factory) return false;
    std::lock_guard lock(lock_);
    for (const TEntry& e : entries_)
        if (e.Name == name) return false;
    entries_.push_back({name, std::move(factory)});
    return true;
}

bool TNativeFilterRegistry::Unregister(const std::string& name) {
    std::lock_guard lock(lock_);
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.Name == name; });
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
}

bool TNativeFilterRegistry::IsRegistered(const std::string& name) const {
    std::lock_guard lock(lock_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.Name == name; });
}

std::unique_ptr<TNativeFilter> TNativeFilterRegistry::Create(const std::string& name,
                                                             const std::string& parameters) const {
    TNativeFilterFactory factory;
    {
        std::lock_guard lock(lock_);
        // There is no break: Register keeps names unique, so at most one entry matches, and a copy
        // of its factory survives an Unregister that runs meanwhile.
        for (const TEntry& e : entries_)
            if (e.Name == name) factory = e.Factory;
    }
    // The factory runs unlocked: it may take a while parsing and must not block registrations.
    if (!factory) return nullptr;
    return factory(parameters);
}

std::vector<std::string> TNativeFilterRegistry::Names() const {
    std::lock_guard lock(lock_);
    std::vector<std::string> names;
    for (const TEntry& e : entries_) names.push_back(e.Name);
    return names;
}
