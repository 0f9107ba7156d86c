// Naming objects and fields from outside the game: replays and tests say "UI/Objective/OK",
// "ScriptManager", "ScriptManager.levels[2]/StartPoint" or "GameManager:AnimateText.okBtn".
#pragma once

#include <string>
#include <string_view>

#include "platform/world.h"

namespace hush {

// The one object a REF names, or null with the reason (no match, or more than one).
GameObject* resolveObject(World& world, std::string_view ref, std::string* error);

// "[REF:]Class.member": the component and the member name. Without REF, the one component of that
// class in the loaded scenes.
struct MemberRef {
  Component* component = nullptr;
  std::string member;
  int index = -1;  // "[i]" after the member, for array fields
};
bool resolveMember(World& world, std::string_view text, MemberRef* out, std::string* error);

// A field as text: numbers in shortest form, bools as true/false, references as object paths,
// "null" for empty ones, assets by name, arrays as [a, b].
std::string formatField(Component& component, const FieldInfo& field, int index = -1);
// "Class.field" naming a class-wide field (ClassInfo::classFields): its value as formatField
// gives it. False when the text names no such field.
bool formatClassField(std::string_view text, std::string* out);
// Sets a bool, number or string field from text.
bool parseField(Component& component, const FieldInfo& field, std::string_view text, std::string* error);

// An argument as a binding would carry it: true/false, a number, "quoted" or bare text, or none.
Arg parseArg(std::string_view text);

}  // namespace hush
