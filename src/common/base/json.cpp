#include "common/base/json.hpp"

#include "common/base/text.hpp"

namespace tavrel::json::detail {
namespace {

void read_array_form(Reader& reader, std::string_view expecting, std::span<const Member> members, void* record) {
  size_t count = 0;
  for (reader.begin_array(expecting); reader.next_element(); ++count) {
    if (count == members.size()) reader.refuse("trailing characters");
    members[count].read(reader, record);
  }
  for (size_t i = count; i < members.size(); ++i) {
    if (!members[i].required_in_array) continue;
    reader.refuse(std::format("invalid length {}, expected {} with {} element{}", i, expecting, members.size(),
                              members.size() == 1 ? "" : "s"));
  }
}

void read_object_form(Reader& reader, std::string_view expecting, std::span<const Member> members, void* record) {
  std::vector<bool> seen(members.size());
  for (reader.begin_object(expecting); auto key = reader.next_key();) {
    const auto index = static_cast<size_t>(std::ranges::find(members, *key, &Member::name) - members.begin());
    if (index == members.size()) {
      reader.skip_value();
      continue;
    }
    if (seen[index]) reader.refuse(std::format("duplicate field `{}`", *key));
    seen[index] = true;
    members[index].read(reader, record);
  }
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].required_in_object && !seen[i]) reader.refuse(std::format("missing field `{}`", members[i].name));
  }
}

size_t variant_index(const Reader& reader, std::span<const std::string_view> names, std::string_view name) {
  const auto found = std::ranges::find(names, name);
  if (found != names.end()) return static_cast<size_t>(found - names.begin());
  reader.refuse(std::format("unknown variant `{}`, expected one of `{}`", escape_controls(name), join(names, "`, `")));
}

}  // namespace

void read_record(Reader& reader, std::string_view expecting, std::span<const Member> members, void* record) {
  (reader.peek() == '[' ? read_array_form : read_object_form)(reader, expecting, members, record);
}

void write_record(Writer& writer, std::span<const Member> members, const void* record) {
  writer.begin_object();
  for (const Member& member : members) {
    if (member.omit_when_empty && member.is_empty(record)) continue;
    writer.key(member.name);
    member.write(writer, record);
  }
  writer.end_object();
}

void read_tagged(Reader& reader, std::span<const std::string_view> names,
                 const std::function<void(size_t, bool)>& content) {
  if (reader.peek() != '{')
    return content(variant_index(reader, names, reader.read_string("variant identifier")), false);
  reader.begin_object({});
  const auto name = reader.next_key();
  if (!name) reader.refuse("expected value");
  content(variant_index(reader, names, *name), true);
  if (reader.next_key()) reader.refuse("trailing characters");
}

void read_unit(Reader& reader) {
  if (!reader.take_null()) reader.refuse_type("unit");
}

}  // namespace tavrel::json::detail
