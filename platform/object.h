// Scene objects and components: the engine as the game sees it.
//
// The header game code includes for them; each part stands alone for a reader:
//   platform/ref.h                 Object and Ref<T>, references that empty when their target goes
//   platform/game_object.h         GameObject: hierarchy, transform, the components it carries
//   platform/component.h           Component: the base class, its frame calls, routines, timed calls
//   platform/class_description.h   field and operation tables, the registry and the class macros
#pragma once

#include "platform/class_description.h"
#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/ref.h"
