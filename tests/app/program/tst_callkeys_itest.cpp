// A call taken with the keys alone, in the real program, as a keyboard and
// screen reader user meets it over the session's accessibility bus, in
// French: a Sulvan customer's computer reads a text conversation on the
// Messages page when a call rings; Tab (real X keys) to the calls
// column's "Répondre" and Space answer it, and the focus goes on to the
// call card's first control, as the tree's events tell; the caller hangs
// up, and Tab then stops only on what shows.
#include "atspi_tree.h"
#include "customer_program.h"
#include "program_run.h"
#include "program_screen.h"
#include "reader_tab.h"
#include "sipp.h"

#include <QtTest>

#include <optional>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 20000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");

} // namespace

class TestCallKeys : public QObject
{
	Q_OBJECT

private slots:
	void answeredFromTheKeysOnTheMessagesPage();

private:
	std::optional<AtspiObject> showingNamed(const AtspiObject &root, const QString &name) const;

	AtspiTree tree_;
};

void TestCallKeys::answeredFromTheKeysOnTheMessagesPage()
{
	QVERIFY(tree_.connected());
	CustomerComputer customer;
	ProgramHome &home = customer.home;
	const std::optional<AtspiObject> app = customer.startForCalls(tree_, "aufile", startMs);
	QVERIFY2(app, qPrintable(QString::fromStdString(customer.sip.log())));

	/* The text conversation open, its other party's pane beside it; a
	 * call rings there, and shows in the calls column. */
	std::optional<AtspiObject> messages;
	QTRY_VERIFY_WITH_TIMEOUT((messages = tree_.findShowing(*app, [&](const AtspiObject &o) {
					  return tree_.name(o).startsWith("Messages");
				  })).has_value(),
				 stepMs);
	QVERIFY(tree_.doAction(*messages, "Press"));
	QVERIFY(tabUntil(tree_, mainTitle, stepMs, "(555) 010-3000"));
	QVERIFY(keyInWindow(mainTitle, "Return"));
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Ajouter aux contacts").has_value(), stepMs);

	const Sipp ringing = customer.call();
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Répondre").has_value(), stepMs);
	QVERIFY(tabUntil(tree_, mainTitle, stepMs, "Répondre"));
	const int before = tree_.focus().moves();
	QVERIFY(keyInWindow(mainTitle, "space"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("call-card").value("state").toString(), QString("established"),
				  stepMs);
	/* The keys go on to the card's first control, as the tree tells. */
	QTRY_VERIFY2_WITH_TIMEOUT(tree_.focus().moves() > before && tree_.name(*tree_.focus().last()) == "Muet",
				  qPrintable(tree_.focus().last() ? tree_.name(*tree_.focus().last()) : QString()),
				  stepMs);
	QVERIFY(tree_.hasState(*tree_.focus().last(), AtspiTree::showingState));
	QVERIFY(tree_.hasState(*tree_.focus().last(), AtspiTree::focusedState));

	/* The caller hangs up. */
	QVERIFY(customer.callerHangsUp(ringing));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("after-call").value("status").toString() != "", stepMs);

	/* Once round the window with Tab: each stop shows. */
	QStringList stops, hidden;
	std::optional<AtspiObject> first;
	for (int step = 0; step < 80; ++step) {
		QVERIFY(tabMovedFocus(tree_, mainTitle, stepMs));
		const AtspiObject now = *tree_.focus().last();
		if (now == first)
			break;
		if (!first)
			first = now;
		stops << tree_.name(now);
		if (!tree_.hasState(now, AtspiTree::showingState))
			hidden << tree_.name(now);
	}
	QVERIFY2(first && stops.size() < 80, qPrintable(stops.join(" | ")));
	QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(" | ") + " among " + stops.join(" | ")));
}

std::optional<AtspiObject> TestCallKeys::showingNamed(const AtspiObject &root, const QString &name) const
{
	return tree_.findShowing(root, [&](const AtspiObject &o) { return tree_.name(o) == name; });
}

QTEST_MAIN(TestCallKeys)
#include "tst_callkeys_itest.moc"
