/*
 * Tracks whether accessibility is active and runs the given callback only on real changes, from
 * construction until destruction.
 */
#include "corebridge_reader.h"

#include "corebridge.h"

ReaderWatch::ReaderWatch(std::function<void()> changed) : changed_(std::move(changed))
{
	QAccessible::installActivationObserver(this);
}

ReaderWatch::~ReaderWatch()
{
	QAccessible::removeActivationObserver(this);
}

void ReaderWatch::accessibilityActiveChanged(bool active)
{
	if (active == reading_)
		return;
	// Stored first, so the callback reads the new state.
	reading_ = active;
	changed_();
}

bool CoreBridge::screenReader() const
{
	return readerWatch_.reading();
}
