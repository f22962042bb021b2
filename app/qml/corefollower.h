// The base of what the screens make over Core to follow its changes (the
// facts of one number, the numbers to save, the contacts that match a
// query): made by a screen, it takes the engine's Core once the screen has
// set its properties, connects to the changes it follows and reads its
// values; a subclass says which changes and how it reads. Interface thread
// only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

class CoreBridge;

class CoreFollower : public QObject, public QQmlParserStatus
{
	Q_OBJECT
	Q_INTERFACES(QQmlParserStatus)

public:
	explicit CoreFollower(QObject *parent = nullptr);

	/* Takes the bridge that the values come from (the engine's Core when
	 * made by a screen), once, follows its changes and reads the
	 * values. */
	void follow(CoreBridge *core);

	void classBegin() override {}
	void componentComplete() override;

protected:
	CoreBridge *core() const { return core_; }
	/* Connects the changes of core that the values follow. */
	virtual void connectTo(CoreBridge *core) = 0;
	/* Reads every value again; null core: every value empty. */
	virtual void readAll() = 0;

private:
	QPointer<CoreBridge> core_;
};

/* Sets field to value; true when it changed. */
template <typename T>
bool takeValue(T &field, const T &value)
{
	if (field == value)
		return false;
	field = value;
	return true;
}
