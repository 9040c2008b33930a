/*
 * Reads a serialized AssetBundleConfig, as a view over the input or as owned objects, and writes
 * one. Reading has two phases: NrbfReader::Visit feeds the records to a Binder, which files
 * strings, class objects and arrays in flat tables and notes their ids; then Bind follows the
 * references from the root through ABList to the entries and their ABDependce lists. No reference
 * is followed before Finish has built the id lookup, so one may precede its object in the stream.
 * The view's texts point into the input, whose bytes must outlive it; ReadAssetBundleConfig copies
 * them. Writing builds an NrbfGraph and hands it to NrbfWriter.
 */
#include <hotstart/resources/AssetBundleConfig.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/foundation/NrbfWriter.h>

namespace hotstart {
namespace {

constexpr std::string_view kLibrary = "Resource, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::string_view kStringType =
    "System.String, mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// Start of the class name of a list with one type argument; the argument's own name follows, up to
// its first comma, and then its assembly.
constexpr std::string_view kListPrefix = "System.Collections.Generic.List`1[[";

// What an object is to the configuration.
enum class Kind : std::uint8_t { String, Array, Class };

// A member value or a run of array elements, as far as the configuration needs it.
struct Slot {
  // Absent means the class has no such member, Null that the member is there and holds null. An
  // Absent member is refused, while a Null text reads as "" and a Null list stays a null list.
  enum class Tag : std::uint8_t { Absent, Null, Primitive, Ref };
  Tag tag = Tag::Absent;
  NrbfPrimitiveType type = NrbfPrimitiveType::Int32;  // Primitive
  std::uint32_t value = 0;  // Ref: the id; Primitive: UInt32 and Int32 bits; in arrays: the run's length
};

// The members of a class that the configuration reads, by role.
struct Role {
  // Objects of an Other class are filed too, without kept members, so that a wrong reference to
  // one can be reported with its class name.
  enum class Is : std::uint8_t { Other, Root, List, Entry };
  static constexpr int kMembers = 5;
  std::shared_ptr<const NrbfClass> cls;  // kept: the reader's metadata ends with the stream
  Is is = Is::Other;
  std::string_view element;  // List: the element type's name, "" when not a generic list
  // Each entry is the member's index in the class's own order, or -1 when the class lacks it.
  std::array<int, kMembers>
      member{};  // Root: ABList; List: _items, _size; Entry: Path, Crc, ABName, AssetName, ABDependce
};

struct ClassObject {
  std::uint16_t role = 0;
  std::uint32_t first = 0;  // its kept members in slots_
};

struct ArrayObject {
  std::uint32_t first = 0;  // its runs in runs_
  std::uint32_t runs = 0;
  std::uint64_t length = 0;
};

// For error texts. Absent would fall into the default branch and read as a primitive, so the
// callers rule it out first.
std::string Describe(const Slot& slot) {
  switch (slot.tag) {
    case Slot::Tag::Null: return "null";
    case Slot::Tag::Ref: return "an object";
    default: return "a primitive of type " + std::to_string(static_cast<int>(slot.type));
  }
}

// Thrown while binding. Callers catch it by reference, put their place in front of the text and
// rethrow the same object, which gives "entry 2: ABDependce: expected a list ..."; Bind turns the
// result into a Failure.
struct Refused {
  std::string what;
};

// Binds the configuration as the records stream by: strings stay views into the stream,
// and of each class object only the members the configuration reads are kept.
class Binder final : public NrbfVisitor {
 public:
  // These must be the very bytes given to Visit, since String gets a text's offset by subtracting
  // their start from its address.
  explicit Binder(std::span<const std::uint8_t> in) : in_(in) {}

  void Header(std::int32_t rootId, std::int32_t) override { rootId_ = rootId; }
  // Libraries are ignored: roles go by the class name alone, so the assembly a stream names makes
  // no difference to binding.
  void Library(std::int32_t, std::string_view) override {}
  void String(std::int32_t id, std::string_view text) override {
    // Noted before the push_back below, while size() is still the index this string will get.
    Define(id, Kind::String, static_cast<std::uint32_t>(strings_.size()));
    strings_.push_back({static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(text.data()) - in_.data()),
                        static_cast<std::uint32_t>(text.size())});
  }
  void BeginClass(std::int32_t id, const std::shared_ptr<const NrbfClass>& cls) override {
    const std::uint16_t role = RoleOf(cls);
    const auto index = static_cast<std::uint32_t>(classes_.size());
    classes_.push_back({role, static_cast<std::uint32_t>(slots_.size())});
    // Reserves all kept slots at once, each Absent until its value comes. An object that begins
    // before this one ends gets its slots behind them, so the two ranges cannot mix.
    slots_.resize(slots_.size() + Kept(roles_[role]));
    open_.push_back({Kind::Class, index, 0});
    Define(id, Kind::Class, index);
  }
  void BeginArray(const NrbfArrayHeader& array) override {
    const auto index = static_cast<std::uint32_t>(arrays_.size());
    // An array is stored as a start and a number of runs, so its runs must lie side by side: no
    // other array may add runs between its first and its last.
    arrays_.push_back({static_cast<std::uint32_t>(runs_.size()), 0, array.length});
    open_.push_back({Kind::Array, index, 0});
    Define(array.id, Kind::Array, index);
  }
  // Belongs to the innermost open object. For a class it is the next member in the class's order;
  // for an array it stands for `count` equal elements.
  void Value(const NrbfSlot& value, std::uint64_t count) override {
    Open& open = open_.back();
    const std::uint32_t member = open.next++;
    Slot slot = Compact(value);
    if (open.kind == Kind::Array) {
      AddRun(arrays_[open.index], slot, count);
      return;
    }
    const ClassObject& object = classes_[open.index];
    const Role& role = roles_[object.role];
    // Kept slots are packed in role order, not in stream order. With member {0, -1, 1, 2, 3} (no
    // Crc), stream member 1 is role position 2 and lands in the object's second slot, because the
    // missing position takes none.
    for (int k = 0, kept = 0; k < Role::kMembers; ++k) {
      if (role.member[static_cast<std::size_t>(k)] < 0) continue;
      if (role.member[static_cast<std::size_t>(k)] == static_cast<int>(member)) slots_[object.first + kept] = slot;
      ++kept;
    }
  }
  void End() override { open_.pop_back(); }
  // Runs the lookup first, since Find has nothing to search before Index.
  void Finish() override {
    Index();
    if (Find(rootId_) == kNone) throw NrbfRefusal("no root object " + std::to_string(rootId_));
  }

  // The entries in list order, after the whole stream has been read.
  Result<AssetBundleConfigView> Bind() {
    using R = Result<AssetBundleConfigView>;
    // Only Refused is turned into a Failure here; the NrbfRefusal that the callbacks throw belongs
    // to the reading phase.
    try {
      return BindRoot();
    } catch (const Refused& refused) {
      return R::Failure("not a bundle configuration: " + refused.what);
    }
  }

 private:
  struct Open {
    Kind kind;
    std::uint32_t index;
    std::uint32_t next;
  };
  // An object's kind and index in its table, packed: the kind in the top two bits.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFU;
  // Array 3 packs to 0x40000003 and class object 5 to 0x80000005. Kinds go up to 2, so top bits of
  // 3 never occur and kNone cannot be mistaken for an object.
  static std::uint32_t Pack(Kind kind, std::uint32_t index) { return (static_cast<std::uint32_t>(kind) << 30) | index; }

  // Reduces a value to the 32 bits that binding needs. An id goes through unsigned and back
  // unchanged, also when negative. Wider integers lose their upper bits and non-integers leave 0,
  // which does no harm because Crc and _size are used only after their type has been checked.
  static Slot Compact(const NrbfSlot& value) {
    Slot slot;
    if (std::holds_alternative<NrbfNull>(value)) {
      slot.tag = Slot::Tag::Null;
    } else if (const auto* ref = std::get_if<NrbfRef>(&value)) {
      slot.tag = Slot::Tag::Ref;
      slot.value = static_cast<std::uint32_t>(ref->id);
    } else {
      const auto& p = std::get<NrbfPrimitive>(value);
      slot.tag = Slot::Tag::Primitive;
      slot.type = p.type;
      if (const auto* u = std::get_if<std::uint64_t>(&p.value)) slot.value = static_cast<std::uint32_t>(*u);
      if (const auto* i = std::get_if<std::int64_t>(&p.value)) slot.value = static_cast<std::uint32_t>(*i);
    }
    return slot;
  }

  // Elements as runs: nulls and primitives of one type fold into one run each.
  void AddRun(ArrayObject& array, const Slot& slot, std::uint64_t count) {
    // A reference needs its own run, as value holds its id. For nulls and primitives value becomes
    // the run's length and a primitive's own value is dropped: 3 nulls followed by 2 more make one
    // run of 5.
    const bool foldable = slot.tag != Slot::Tag::Ref;
    if (foldable && array.runs > 0) {
      Slot& last = runs_.back();
      // The sum is 64-bit, so a run that would outgrow value's 32 bits starts a new one instead of
      // wrapping. Nulls all carry the default type and therefore match each other.
      if (last.tag == slot.tag && last.type == slot.type && last.value + count <= kNone) {
        last.value += static_cast<std::uint32_t>(count);
        return;
      }
    }
    Slot run = slot;
    if (foldable) run.value = static_cast<std::uint32_t>(count);
    runs_.push_back(run);
    ++array.runs;
  }

  static int Member(const NrbfClass& cls, std::string_view name) {
    const auto it = std::find(cls.members.begin(), cls.members.end(), name);
    return it == cls.members.end() ? -1 : static_cast<int>(it - cls.members.begin());
  }
  // An auto-property: its compiler field "<name>k__BackingField", or a plain field of that name.
  static int Property(const NrbfClass& cls, std::string_view name) {
    std::string backing;
    backing.append("<").append(name).append(">k__BackingField");
    // The backing field wins when a class has both.
    const int field = Member(cls, backing);
    return field >= 0 ? field : Member(cls, name);
  }
  static int Kept(const Role& role) {
    return static_cast<int>(std::count_if(role.member.begin(), role.member.end(), [](int m) { return m >= 0; }));
  }

  std::uint16_t RoleOf(const std::shared_ptr<const NrbfClass>& shared) {
    // Cached by address. This holds because the Role keeps the class alive, so no other class can
    // take that address while the Binder exists.
    if (auto known = roleOf_.find(shared.get()); known != roleOf_.end()) return known->second;
    const NrbfClass& cls = *shared;
    Role role;
    role.cls = shared;
    role.member.fill(-1);
    std::string_view name = cls.name;
    if (name == "AssetBundleConfig") {
      role.is = Role::Is::Root;
      role.member[0] = Property(cls, "ABList");
    } else if (name == "ABBase") {
      role.is = Role::Is::Entry;
      role.member = {Property(cls, "Path"), Property(cls, "Crc"), Property(cls, "ABName"), Property(cls, "AssetName"),
                     Property(cls, "ABDependce")};
    } else if (name.starts_with(kListPrefix)) {
      role.is = Role::Is::List;
      if (name.ends_with("]]")) {
        role.element = name.substr(kListPrefix.size(), name.size() - kListPrefix.size() - 2);
        role.element = role.element.substr(0, role.element.find(','));
      }
      role.member[0] = Member(cls, "_items");
      role.member[1] = Member(cls, "_size");
    }
    // ClassObject stores the role in 16 bits; a larger index would wrap and give objects the wrong
    // class.
    if (roles_.size() >= 0xFFFF) throw NrbfRefusal("too many classes");
    const auto index = static_cast<std::uint16_t>(roles_.size());
    roles_.push_back(std::move(role));
    roleOf_.emplace(shared.get(), index);
    return index;
  }

  void Define(std::int32_t id, Kind kind, std::uint32_t index) {
    // Pack leaves 30 bits for the index; a larger one would run into the kind.
    if (index >= (1U << 30)) throw NrbfRefusal("too many objects");
    defined_.push_back({id, Pack(kind, index)});
  }

  // Ids as the platform numbers them are dense: then a table by id, else a sorted list.
  void Index() {
    // low starts at 0 and can only fall, so it is negative exactly when some id is.
    std::int64_t low = 0, high = -1;
    for (const auto& [id, packed] : defined_) {
      if (id < low || high < 0) low = std::min<std::int64_t>(low, id);
      high = std::max<std::int64_t>(high, id);
    }
    // Bounds the table by the number of objects: with 100 of them the highest id must be below
    // 1424. One huge id therefore leads to the sorted list and not to a huge table.
    const bool dense = low >= 0 && high < static_cast<std::int64_t>(4 * defined_.size() + 1024);
    if (dense) {
      byId_.assign(static_cast<std::size_t>(high + 1), kNone);
      for (const auto& [id, packed] : defined_) {
        auto& at = byId_[static_cast<std::size_t>(id)];
        if (at != kNone) throw NrbfRefusal("object id " + std::to_string(id) + " defined twice");
        at = packed;
      }
      // Swapping with an empty vector releases the memory, and an empty defined_ together with
      // byId_ is how Find knows the table is in use.
      std::vector<std::pair<std::int32_t, std::uint32_t>>().swap(defined_);
      return;
    }
    // Sorting by id puts duplicates side by side for the check below and lets Find use a binary
    // search.
    std::sort(defined_.begin(), defined_.end());
    for (std::size_t i = 1; i < defined_.size(); ++i)
      if (defined_[i].first == defined_[i - 1].first)
        throw NrbfRefusal("object id " + std::to_string(defined_[i].first) + " defined twice");
  }

  [[nodiscard]] std::uint32_t Find(std::int32_t id) const {
    // Both empty means that nothing was defined; the size check then gives kNone for every id.
    if (!byId_.empty() || defined_.empty()) {
      return id >= 0 && static_cast<std::size_t>(id) < byId_.size() ? byId_[static_cast<std::size_t>(id)] : kNone;
    }
    // 0 is the smallest packed value, so the search cannot step past the entry with this id.
    auto it = std::lower_bound(defined_.begin(), defined_.end(), std::pair{id, std::uint32_t{0}});
    return it != defined_.end() && it->first == id ? it->second : kNone;
  }
  // The object a reference slot points to, kNone for any other slot.
  [[nodiscard]] std::uint32_t Target(const Slot& slot) const {
    // Callers take kNone to mean "not a reference"; a reference to an undefined id throws instead,
    // so the two cases get different messages.
    if (slot.tag != Slot::Tag::Ref) return kNone;
    const std::uint32_t found = Find(static_cast<std::int32_t>(slot.value));
    if (found == kNone)
      throw Refused{"a reference to object " + std::to_string(static_cast<std::int32_t>(slot.value)) +
                    " that the stream never defines"};
    return found;
  }
  static Kind KindOf(std::uint32_t packed) { return static_cast<Kind>(packed >> 30); }
  static std::uint32_t IndexOf(std::uint32_t packed) { return packed & ((1U << 30) - 1); }
  [[nodiscard]] const Role& RoleOfObject(std::uint32_t packed) const { return roles_[classes_[IndexOf(packed)].role]; }
  // The kept member of a class object by role position; Absent when the class lacks it.
  [[nodiscard]] Slot Kept(std::uint32_t packed, int position) const {
    const ClassObject& object = classes_[IndexOf(packed)];
    const Role& role = roles_[object.role];
    if (role.member[static_cast<std::size_t>(position)] < 0) return {};
    // Counts the present members before this position to find the packed slot, the counterpart of
    // the loop in Value; the two must stay in step.
    int kept = 0;
    for (int k = 0; k < position; ++k)
      if (role.member[static_cast<std::size_t>(k)] >= 0) ++kept;
    return slots_[object.first + kept];
  }

  static std::string Found(Kind kind) { return kind == Kind::String ? "a string" : "an array"; }

  // The class object a slot refers to when it is of class `className`.
  std::uint32_t ObjectOf(const Slot& slot, std::string_view className) const {
    const std::string expected = "expected an object of class '" + std::string(className) + "', found ";
    const std::uint32_t target = Target(slot);
    if (target == kNone) throw Refused{expected + Describe(slot)};
    if (KindOf(target) != Kind::Class) throw Refused{expected + Found(KindOf(target))};
    // Valid only for a class object, hence the kind check before it: the index of a string or an
    // array would select an unrelated entry of classes_.
    const std::string& name = RoleOfObject(target).cls->name;
    if (name != className) throw Refused{expected + "one of class '" + name + "'"};
    return target;
  }

  // The elements of a generic list of `elementType`: its array's first `_size` runs' worth,
  // handed to `each` as slots; false for a null list.
  template <class Each>
  bool ListOf(const Slot& slot, std::string_view elementType, Each&& each) const {
    // A null list is a valid value, which the caller records as such; an empty list returns true
    // without calling `each`.
    if (slot.tag == Slot::Tag::Null) return false;
    const std::string expected = "expected a list of " + std::string(elementType) + ", found ";
    const std::uint32_t target = Target(slot);
    if (target == kNone) throw Refused{expected + Describe(slot)};
    if (KindOf(target) != Kind::Class) throw Refused{expected + Found(KindOf(target))};
    const Role& role = RoleOfObject(target);
    if (role.is != Role::Is::List || role.element != elementType)
      throw Refused{expected + "an object of class '" + role.cls->name + "'"};
    // The role was given for the name alone, so the fields still have to be checked.
    if (role.member[0] < 0 || role.member[1] < 0)
      throw Refused{"expected a list, found an object of class '" + role.cls->name + "'"};
    const Slot items = Kept(target, 0);
    const Slot size = Kept(target, 1);
    if (size.tag != Slot::Tag::Primitive || size.type != NrbfPrimitiveType::Int32)
      throw Refused{"the list's _size is not an Int32"};
    const std::uint32_t array = items.tag == Slot::Tag::Ref ? Target(items) : kNone;
    if (array == kNone || KindOf(array) != Kind::Array) throw Refused{"the list's _items is not an array"};
    const ArrayObject& elements = arrays_[IndexOf(array)];
    // Back to signed, so that a stored -1 shows up as negative and is refused below.
    const auto n = static_cast<std::int32_t>(size.value);
    if (n < 0 || static_cast<std::uint64_t>(n) > elements.length)
      throw Refused{"the list's _size " + std::to_string(n) + " exceeds its array of " +
                    std::to_string(elements.length)};
    // A list's array may be longer than the list. With _size 3 and an array of 4 whose last
    // element is null, `left` reaches 0 after the third element and the spare one is never handed
    // out.
    std::uint64_t left = static_cast<std::uint64_t>(n);
    for (std::uint32_t r = 0; r < elements.runs && left > 0; ++r) {
      Slot run = runs_[elements.first + r];
      std::uint64_t times = run.tag == Slot::Tag::Ref ? 1 : run.value;
      // The length has been taken into `times`; cleared so that `each` does not see it as the
      // element's value.
      if (run.tag != Slot::Tag::Ref) run.value = 0;
      for (; times > 0 && left > 0; --times, --left) each(run);
    }
    return true;
  }

  // A text member; null reads as "".
  AssetBundleConfigView::Text Text(std::uint32_t entry, int position, const char* name) const {
    const Slot slot = Kept(entry, position);
    if (slot.tag == Slot::Tag::Absent) throw Refused{std::string("no member ") + name};
    if (slot.tag == Slot::Tag::Null) return {};
    const std::uint32_t target = Target(slot);
    if (target == kNone || KindOf(target) != Kind::String)
      throw Refused{std::string(name) + ": expected a string, found " + Describe(slot)};
    // Returns the offset and size of the text, without copying it.
    return strings_[IndexOf(target)];
  }

  AssetBundleConfigView::Entry BindEntry(const Slot& slot, std::vector<std::string_view>& dependces) const {
    const std::uint32_t entry = ObjectOf(slot, "ABBase");
    AssetBundleConfigView::Entry e;
    e.path = Text(entry, 0, "Path");
    e.abName = Text(entry, 2, "ABName");
    e.assetName = Text(entry, 3, "AssetName");
    const Slot crc = Kept(entry, 1);
    if (crc.tag == Slot::Tag::Absent) throw Refused{"no member Crc"};
    if (crc.tag != Slot::Tag::Primitive || crc.type != NrbfPrimitiveType::UInt32)
      throw Refused{"Crc: expected a UInt32, found " + Describe(crc)};
    e.crc = crc.value;
    const Slot deps = Kept(entry, 4);
    if (deps.tag == Slot::Tag::Absent) throw Refused{"no member ABDependce"};
    // The dependences of all entries share one vector, and each entry holds its start and count.
    // If entry 0 has two names and entry 1 has three, entry 1 gets start 2 and count 3.
    e.firstDependce = static_cast<std::uint32_t>(dependces.size());
    try {
      e.dependceNull = !ListOf(deps, "System.String", [&](const Slot& item) {
        const std::uint32_t target = Target(item);
        // Null elements are refused here, unlike a null Path, ABName or AssetName, which reads as
        // "".
        if (target == kNone || KindOf(target) != Kind::String) throw Refused{"ABDependce holds a null or a non-string"};
        const auto text = strings_[IndexOf(target)];
        dependces.emplace_back(reinterpret_cast<const char*>(in_.data()) + text.offset, text.size);
      });
    } catch (Refused& refused) {
      // The message thrown for a bad element already names ABDependce; only those from ListOf and
      // Target need the prefix.
      if (!refused.what.starts_with("ABDependce holds")) refused.what = "ABDependce: " + refused.what;
      throw;
    }
    e.dependceCount = static_cast<std::uint32_t>(dependces.size()) - e.firstDependce;
    return e;
  }

  AssetBundleConfigView BindRoot() {
    const std::uint32_t root = [&] {
      try {
        // Wrapping the root id in a reference slot gives the root the same checks and messages as
        // any other object.
        return ObjectOf(Slot{Slot::Tag::Ref, {}, static_cast<std::uint32_t>(rootId_)}, "AssetBundleConfig");
      } catch (Refused& refused) {
        refused.what = "the root: " + refused.what;
        throw;
      }
    }();
    const Slot list = Kept(root, 0);
    if (list.tag == Slot::Tag::Absent) throw Refused{"the root has no ABList"};
    std::vector<std::pair<Slot, std::size_t>> items;
    bool present = false;
    try {
      // Only collects the elements. Binding them in here would put "ABList: " in front of errors
      // that belong to a single entry.
      present = ListOf(list, "ABBase", [&](const Slot& item) { items.emplace_back(item, items.size()); });
    } catch (Refused& refused) {
      refused.what = "ABList: " + refused.what;
      throw;
    }
    std::vector<AssetBundleConfigView::Entry> entries;
    std::vector<std::string_view> dependces;
    entries.reserve(items.size());
    for (const auto& [slot, index] : items) {
      try {
        // A null or primitive element of ABList is refused by BindEntry, so the view has exactly
        // one entry for each list element.
        entries.push_back(BindEntry(slot, dependces));
      } catch (Refused& refused) {
        refused.what = "entry " + std::to_string(index) + ": " + refused.what;
        throw;
      }
    }
    return AssetBundleConfigView(in_.data(), !present, std::move(entries), std::move(dependces));
  }

  std::span<const std::uint8_t> in_;
  std::int32_t rootId_ = 1;
  std::vector<Role> roles_;
  std::unordered_map<const NrbfClass*, std::uint16_t> roleOf_;
  std::vector<AssetBundleConfigView::Text> strings_;
  std::vector<ClassObject> classes_;
  std::vector<Slot> slots_;  // kept members of the class objects
  std::vector<ArrayObject> arrays_;
  std::vector<Slot> runs_;  // elements of the arrays
  std::vector<Open> open_;
  std::vector<std::pair<std::int32_t, std::uint32_t>> defined_;  // id, packed kind and index
  std::vector<std::uint32_t> byId_;
};

}  // namespace

// `i` must be below size(). The ABDependce span points into this view's own dependces_, so the
// result must not be used after the view is gone.
ABBaseView AssetBundleConfigView::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  return {View(e.path),   e.crc,
          View(e.abName), View(e.assetName),
          e.dependceNull, std::span<const std::string_view>(dependces_).subspan(e.firstDependce, e.dependceCount)};
}

Result<AssetBundleConfigView> ReadAssetBundleConfigView(std::span<const std::uint8_t> bytes) {
  using R = Result<AssetBundleConfigView>;
  // The Binder may end with this function: the view it returns owns its entries and refers only to
  // `bytes`.
  Binder binder(bytes);
  if (auto read = NrbfReader::Visit(bytes, binder); !read)
    return R::Failure("not a bundle configuration: " + read.Error());
  return binder.Bind();
}

Result<AssetBundleConfig> ReadAssetBundleConfig(std::span<const std::uint8_t> bytes) {
  auto view = ReadAssetBundleConfigView(bytes);
  if (!view) return Result<AssetBundleConfig>::Failure(view.Error());
  AssetBundleConfig config;
  // Null and empty lists are kept apart, here and for ABDependce below, so that writing the result
  // gives back the same kind of list.
  if (view->IsNull()) {
    config.ABList = NullableList<ABBase>::Null();
    return config;
  }
  config.ABList.reserve(view->size());
  for (std::size_t i = 0; i < view->size(); ++i) {
    const ABBaseView e = view.Value()[i];
    // Copies the texts, so the result no longer depends on `bytes`.
    ABBase entry{std::string(e.Path), e.Crc, std::string(e.ABName), std::string(e.AssetName), {}};
    if (e.ABDependceNull) {
      entry.ABDependce = NullableList<std::string>::Null();
    } else {
      entry.ABDependce.assign(e.ABDependce.begin(), e.ABDependce.end());
    }
    config.ABList.push_back(std::move(entry));
  }
  return config;
}

Result<Bytes> WriteAssetBundleConfig(const AssetBundleConfig& config) {
  NrbfGraph g;
  const NrbfListDocument document = g.StartListDocument(kLibrary, "AssetBundleConfig", "ABList", "ABBase");
  auto listOfStrings = "System.Collections.Generic.List`1[[" + std::string(kStringType) + "]]";

  auto entryClass = std::make_shared<NrbfClass>();
  entryClass->name = "ABBase";
  // Members, types and the slots of each object below are matched by position; a change to one
  // needs the same change in the other two. These names are the backing fields that Property looks
  // for first.
  entryClass->members = {"<Path>k__BackingField", "<Crc>k__BackingField", "<ABName>k__BackingField",
                         "<AssetName>k__BackingField", "<ABDependce>k__BackingField"};
  entryClass->types = {{NrbfBinaryType::String},
                       {NrbfBinaryType::Primitive, NrbfPrimitiveType::UInt32},
                       {NrbfBinaryType::String},
                       {NrbfBinaryType::String},
                       {NrbfBinaryType::SystemClass, {}, listOfStrings}};
  // Ties the entry class to the library that StartListDocument set up for the document.
  entryClass->libraryId = document.libraryId;
  // SetRootList is skipped for a null list, while an empty one goes through it with no entries.
  if (config.ABList.IsNull()) return NrbfWriter::Write(g);

  // Equal texts are written once and referenced, as the platform's writer does for one object.
  std::unordered_map<std::string, std::int32_t> strings;
  auto text = [&](const std::string& s) -> NrbfSlot {
    // The 0 is a placeholder: when the text is new, the next line replaces it with the id from
    // AddString. A bundle name that is one entry's ABName and another's dependence thus becomes
    // one string with two references.
    auto [it, fresh] = strings.emplace(s, 0);
    if (fresh) it->second = g.AddString(s);
    return NrbfRef{it->second};
  };
  std::vector<NrbfSlot> entries;
  for (const auto& e : config.ABList) {
    // Stays null for a null list; an empty one becomes a list object without elements.
    NrbfSlot depList = NrbfNull{};
    if (!e.ABDependce.IsNull()) {
      std::vector<NrbfSlot> deps;
      for (const auto& d : e.ABDependce) deps.push_back(text(d));
      depList = NrbfRef{g.AddList(kStringType, "", 0, std::move(deps), true)};
    }
    NrbfObject o;
    o.cls = entryClass;
    // Braces evaluate left to right, so new strings are added in the order Path, ABName,
    // AssetName, after those of the dependences. The cast selects the unsigned 64-bit form, one of
    // the two integer forms that Compact reads.
    o.slots = {text(e.Path), NrbfPrimitive{NrbfPrimitiveType::UInt32, static_cast<std::uint64_t>(e.Crc)},
               text(e.ABName), text(e.AssetName), depList};
    entries.emplace_back(NrbfRef{g.AddObject(std::move(o))});
  }
  // Comes last, once every entry has been added to the graph and has its id.
  g.SetRootList(document, std::move(entries));
  return NrbfWriter::Write(g);
}

}  // namespace hotstart
