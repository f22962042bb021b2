// Tells a list of a change of the application's language one event-loop
// turn after its catalogues changed, so that the locale set beside them is
// in force by then, and once for their removal and installation together.
// Interface thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class LanguageChanges : public QObject
{
	Q_OBJECT

public:
	/* changed is called for each change, one turn after it. */
	explicit LanguageChanges(std::function<void()> changed);

	/* The change was taken already: the call to come is dropped. */
	void taken() { turn_.stop(); }

protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

private:
	QTimer turn_;
};
