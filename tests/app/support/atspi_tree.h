// A program's accessibility tree as a screen reader reads it: over the
// AT-SPI bus of the session (org.a11y.Bus), the objects that a program
// shows, their names, states and places, their actions done as a screen
// reader does them, and the focus as its events tell it. Only the few
// calls that the tests need.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/* An object of the tree: the bus name of its program and its path. */
struct AtspiObject {
	QString service;
	QString path;
	bool operator==(const AtspiObject &) const = default;
};

/* The focus as a screen reader follows it: the objects that the tree's
 * events say took it, in turn. */
class AtspiFocus : public QObject
{
	Q_OBJECT

public:
	/* Asks the registry for the focus events of every program of the
	 * bus and hears them. */
	explicit AtspiFocus(const QDBusConnection &bus);

	/* How many times an object took the focus so far. */
	int moves() const { return moves_; }
	/* The object that took it last; none before the first. */
	std::optional<AtspiObject> last() const { return last_; }

private slots:
	void heard(const QDBusMessage &event);

private:
	int moves_ = 0;
	std::optional<AtspiObject> last_;
};

/* A screen reader's ears: asks the registry for every event of every
 * program of the bus (objects, windows, the focus) and hears them, as a
 * reader does; a program that has a listener sends them all. Its own
 * connection to the session's accessibility bus. */
class AtspiListener : public QObject
{
	Q_OBJECT

public:
	AtspiListener();
	~AtspiListener() override;

	bool connected() const;
	/* The events heard so far. */
	int heard() const { return heard_; }

private slots:
	void hear(const QDBusMessage &event);

private:
	/* Its connection's, one per listener. */
	const QString name_;
	int heard_ = 0;
};

class AtspiTree
{
public:
	/* Connects to the session's accessibility bus (started on demand by
	 * the session bus); connected() tells whether that worked. */
	AtspiTree();
	~AtspiTree();
	AtspiTree(const AtspiTree &) = delete;
	AtspiTree &operator=(const AtspiTree &) = delete;

	bool connected() const { return bus_.isConnected(); }
	/* The root of the program of that accessible name, among those that
	 * the registry lists; none when it has not registered. */
	std::optional<AtspiObject> application(const QString &name) const;
	/* The names of the programs that the registry lists. */
	QStringList applications() const;

	QString name(const AtspiObject &object) const;
	QString description(const AtspiObject &object) const;
	/* The name of its role, as a screen reader says it ("list item",
	 * "heading"). */
	QString roleName(const AtspiObject &object) const;
	/* Its role's number, which tells what the name may not (a password
	 * field reads as "text", its role is passwordTextRole). */
	int role(const AtspiObject &object) const;
	QList<AtspiObject> children(const AtspiObject &object) const;
	/* What a text object holds (a field's content). */
	QString content(const AtspiObject &object) const;
	/* Whether the object's state set holds that AT-SPI state (its
	 * number: 4 checked, 11 focusable, 12 focused, 24 sensitive,
	 * 25 showing). */
	bool hasState(const AtspiObject &object, int state) const;
	/* Its box in its window's coordinates. */
	QRect extents(const AtspiObject &object) const;
	/* The objects under root that show (none of theirs hidden), depth
	 * first. */
	QList<AtspiObject> showing(const AtspiObject &root) const;
	/* The focus as the tree's events tell it. */
	const AtspiFocus &focus() const { return *focus_; }
	/* Does the action of that name ("Press", "Toggle"): false when the
	 * object has no such action or refused it. */
	bool doAction(const AtspiObject &object, const QString &action) const;

	/* Depth first under from: the first object that the match takes;
	 * none when nothing does. */
	template <typename Match>
	std::optional<AtspiObject> find(const AtspiObject &from, const Match &match, int depth = 40) const
	{
		if (match(from))
			return from;
		if (depth == 0)
			return std::nullopt;
		for (const AtspiObject &child : children(from))
			if (auto found = find(child, match, depth - 1))
				return found;
		return std::nullopt;
	}

	/* The same among the objects that show: those under an object that
	 * does not show are not looked at. */
	template <typename Match>
	std::optional<AtspiObject> findShowing(const AtspiObject &from, const Match &match) const
	{
		if (match(from))
			return from;
		for (const AtspiObject &child : children(from))
			if (hasState(child, showingState))
				if (auto found = findShowing(child, match))
					return found;
		return std::nullopt;
	}

	static constexpr int checkedState = 4;
	static constexpr int focusableState = 11;
	static constexpr int focusedState = 12;
	static constexpr int sensitiveState = 24;
	static constexpr int showingState = 25;
	static constexpr int passwordTextRole = 40;

private:
	/* A text property of the object ("Name", "Description"). */
	QString text(const AtspiObject &object, const QString &property) const;

	QDBusConnection bus_;
	std::unique_ptr<AtspiFocus> focus_;
};
