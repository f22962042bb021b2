// A control that can't be used now, as the accessibility tree gives it to
// the programs that read it (a screen reader): Qt 6.4's own object for a
// Qt Quick item never says that the item is disabled, so a greyed-out
// button, field or switch read as one that works, and its press did
// nothing. While such a control is disabled (itself or by a part of the
// window it lies in), the tree has an object of ours for it: its role,
// name, description and check state as the control gives them, disabled,
// with no action to do; enabled again, it is Qt Quick's own once more.
#pragma once

/* From now on, the disabled controls are given to the tree as above.
 * Once, when the application starts. */
void installDisabledControls();
