// Whether a screen reader reads the window: Qt's accessibility turns on
// when an assistive technology comes (at start or later) and off when it
// goes. The screens make the names and descriptions that only a reader
// hears (a row's whole reading, a row button's "Call back Bob Roy") only
// while one does, so that nobody pays for them otherwise.
#pragma once

#include <QAccessible>

#include <functional>

class ReaderWatch : public QAccessible::ActivationObserver
{
public:
	/* changed runs when a reader comes or goes. */
	explicit ReaderWatch(std::function<void()> changed);
	~ReaderWatch() override;
	ReaderWatch(const ReaderWatch &) = delete;
	ReaderWatch &operator=(const ReaderWatch &) = delete;

	bool reading() const { return reading_; }
	void accessibilityActiveChanged(bool active) override;

private:
	std::function<void()> changed_;
	/* As the last change said: the platform's own state may stay off
	 * where it has no accessibility of its own (offscreen). */
	bool reading_ = QAccessible::isActive();
};
