#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavisk {

struct Relationship {
    std::string id;
    std::string type;
    // Internal: the absolute part name the target resolves to (empty when it
    // cannot be resolved; `rawTarget` keeps what was written). External: the URI.
    std::string target;
    std::string rawTarget;
    bool external = false;

    bool broken() const { return !external && target.empty(); }
};

// The relationships of one part (or of the package, owner "/").
class Relationships {
public:
    Relationships() = default;
    explicit Relationships(std::string owner) : m_owner(std::move(owner)) {}

    // Parses a .rels part. `translateType` is applied to every type (strict packages).
    static Relationships parse(std::string_view xml, const std::string& owner, const std::string& file,
                               std::string (*translateType)(std::string_view) = nullptr);

    const std::string& owner() const { return m_owner; }
    const std::vector<Relationship>& items() const { return m_items; }
    bool empty() const { return m_items.empty(); }

    const Relationship* byId(std::string_view id) const;
    Relationship* byId(std::string_view id);
    // The first relationship of that type, if any.
    const Relationship* firstOfType(std::string_view type) const;
    std::vector<const Relationship*> ofType(std::string_view type) const;

    // Adds an internal relationship with the next free "rIdN"; returns the id.
    std::string add(std::string_view type, std::string_view targetPart);
    std::string addExternal(std::string_view type, std::string_view uri);
    // Adds a relationship keeping its id; throws AutomationError if the id is taken.
    void insert(Relationship relationship);
    bool remove(std::string_view id);
    void retarget(std::string_view id, std::string_view targetPart);

    std::string serialize() const;

private:
    std::string nextId() const;
    void append(Relationship relationship);

    std::string m_owner;
    std::vector<Relationship> m_items;
    // Position in m_items of each id; large parts (presentation.xml of a big
    // merge) are looked up once per slide.
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
    };
    std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> m_positions;
    // The highest N of the ids "rIdN" among the first m_numbered items: ids
    // are handed out one per slide of a big merge, without a scan of them all.
    mutable std::size_t m_numbered = 0;
    mutable std::size_t m_highestNumber = 0;
};

} // namespace tavisk
