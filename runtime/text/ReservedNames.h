// ReservedNames: every fixed text that the player gives meaning to in
// scripts: path names, level names, reserved member and class names, type
// names and the display-property names. Bytecode refers to them by text,
// so they are part of what movies see; this is the one place they are kept.
#pragma once

#include <cstdint>
#include <string_view>

namespace ReservedNames {

// ---- Target paths and levels ----
// Each starts with '_', the prefix of the player's special names.
inline constexpr const char* kRootName = "_rootClip";      //!< the root timeline a clip's code sees
inline constexpr const char* kParentName = "_parentClip";  //!< the clip one up the display tree
inline constexpr const char* kGlobalName = "_globalScope";  //!< the global object (from version 6)
// The prefix of a level's name ("_layer2" is level 2). Paths accept one
// prefix: both of the prefixes a level target may start with are this text.
inline constexpr std::string_view kLevelPrefix = "_layer";
// The level that text-field binding keys and load targets name the root
// movie by: the level prefix and 0.
inline constexpr const char* kLevelZeroTarget = "_layer0";
static_assert(std::string_view(kLevelZeroTarget).substr(0, kLevelPrefix.size()) == kLevelPrefix &&
                  std::string_view(kLevelZeroTarget).substr(kLevelPrefix.size()) == "0",
              "the level-0 target is the level prefix and 0");
// The name of the hidden level that holds the globals is the global name.
inline constexpr std::string_view kGlobalsLevelName = kGlobalName;

// ---- Members the object model and the interpreter give meaning to ----
// ECMAScript's own names keep ECMAScript's texts.
inline constexpr const char* kThisName = "this";
inline constexpr const char* kSuperName = "super";
inline constexpr const char* kArgumentsName = "arguments";
inline constexpr const char* kCalleeName = "callee";
inline constexpr const char* kCallerName = "caller";
inline constexpr const char* kConstructorName = "constructor";
inline constexpr const char* kPrototypeName = "prototype";       //!< a class's prototype object
inline constexpr const char* kPrototypeLinkName = "__proto__";   //!< an object's prototype link
inline constexpr const char* kLengthName = "length";
inline constexpr const char* kTextMethodName = "toString";
inline constexpr const char* kValueMethodName = "valueOf";
inline constexpr const char* kSuperConstructorName = "__superConstructor";  //!< the class a prototype extends
inline constexpr const char* kResolverName = "__missingMember";  //!< called with the name of a member not found
inline constexpr const char* kAccessorName = "__accessor";       //!< the standard getter and setter pair
inline constexpr const char* kDispatchMethodName = "__dispatchMessage";  //!< receives messages with arguments
// The first visible line and the largest first line of the text field
// bound to a variable, read and set through the variable's value.
inline constexpr const char* kScrollName = "scrollLine";
inline constexpr const char* kMaximumScrollName = "maxScrollLine";
// In version-4 timeline frames dots do not separate paths, except before
// these two tails: "field.scrollLine" names the scroll line of the field
// bound to the variable field.
inline constexpr const char* kLegacySeparatorTails[] = {".scrollLine", ".maxScrollLine"};
static_assert(std::string_view(kLegacySeparatorTails[0]).substr(1) == kScrollName &&
                  std::string_view(kLegacySeparatorTails[1]).substr(1) == kMaximumScrollName,
              "the tails are a dot and the scroll names");

// The global object's member that holds the host's system settings, and
// the setting that puts external text of version-6 movies in the system
// code page.
inline constexpr const char* kSystemObjectName = "hostSystem";
inline constexpr const char* kSystemCodePageName = "useSystemCodePage";

// ---- Members of clips' script objects that pointer and key input read ----
inline constexpr const char* kInputEnabledName = "inputEnabled";      //!< false: a button takes no input
inline constexpr const char* kTrackAsMenuName = "tracksAsMenu";       //!< a button entered while pressed goes down
inline constexpr const char* kHitAreaName = "hitAreaClip";            //!< the clip that stands for a sprite's hit area
inline constexpr const char* kHandCursorName = "showsHandCursor";     //!< false: the arrow over a button
inline constexpr const char* kTabEnabledName = "inTabOrder";          //!< whether tab navigation stops here
inline constexpr const char* kTabChildrenName = "tabIntoChildren";    //!< whether tab navigation enters the clip

// ---- Classes ----
inline constexpr const char* kObjectClassName = "Object";
inline constexpr const char* kFunctionClassName = "Function";
inline constexpr const char* kNumberClassName = "Number";
inline constexpr const char* kStringClassName = "String";
inline constexpr const char* kBooleanClassName = "Boolean";
// The class a clip's object becomes an instance of when it has no prototype.
inline constexpr const char* kClipClassName = "Clip";

// ---- Type names of the typeof opcode ----
inline constexpr const char* kTypeNumber = "number";
inline constexpr const char* kTypeBoolean = "boolean";
inline constexpr const char* kTypeString = "string";
inline constexpr const char* kTypeObject = "object";
inline constexpr const char* kTypeFunction = "function";
inline constexpr const char* kTypeClip = "clip";
inline constexpr const char* kTypeNull = "null";
inline constexpr const char* kTypeUndefined = "undefined";

// What a division by zero gives in a version-4 timeline frame.
inline constexpr const char* kDivisionErrorText = "#DIVISION ERROR";

// ---- Display properties ----
// The names of a clip's display properties, one per property index; each
// starts with '_'. ORDER: display property index.
inline constexpr const char* kDisplayPropertyNames[] = {
    "_positionX",          // 0: x, pixels
    "_positionY",          // 1: y, pixels
    "_scaleX",             // 2: horizontal scale, percent
    "_scaleY",             // 3: vertical scale, percent
    "_frameNumber",        // 4: current frame, from 1
    "_frameCount",         // 5: total frames
    "_opacity",            // 6: alpha, percent
    "_shown",              // 7: visible
    "_boundsWidth",        // 8: width, pixels
    "_boundsHeight",       // 9: height, pixels
    "_angle",              // 10: rotation, degrees
    "_clipPath",           // 11: target path (slash form)
    "_framesReady",        // 12: frames loaded
    "_instanceName",       // 13: name
    "_dropTargetPath",     // 14: drop target
    "_sourceUrl",          // 15: URL of the defining movie
    "_qualityLevel",       // 16: quality level 0, 1 or 2
    "_focusOutline",       // 17: focus rectangle
    "_soundBufferSeconds", // 18: sound buffer time
    "_qualityName",        // 19: quality text
    "_pointerX",           // 20: mouse x in the clip, pixels
    "_pointerY",           // 21: mouse y
};
inline constexpr int32_t kDisplayPropertyCount =
    static_cast<int32_t>(sizeof kDisplayPropertyNames / sizeof kDisplayPropertyNames[0]);
static_assert(kDisplayPropertyCount == 22, "one name per display property index 0..21");

}  // namespace ReservedNames
