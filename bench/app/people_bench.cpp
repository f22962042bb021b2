// The people look-ups that the call screens run from their bindings, over
// a large address book: the dialer's contact matches while a number or a
// name is typed, and the text that stands for a caller.
#include "address_book.h"
#include "bench_main.h"
#include "corebridge.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int contactCount = 5000;

/* A bridge in a home of its own, its people list filled. */
struct Book {
	QTemporaryDir home;
	std::unique_ptr<CoreBridge> bridge;

	Book()
	{
		qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
		qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
		bridge = std::make_unique<CoreBridge>();
		(void)giveAddressBook(*bridge, contactCount);
	}
};

/* One search of the dialer (at most three matches). Arg 0: digits that
 * the first rows match; 1: a name typed without accents, matched near the
 * end; 2: a text nobody matches, which walks every row. */
void BM_DialerSearch(benchmark::State &state)
{
	Book book;
	if (book.bridge->contacts()->count() != contactCount) {
		state.SkipWithError("people list not filled");
		return;
	}
	static const char *const queries[] = {"514555", "helene person4990", "zz qq"};
	const QString query = QString::fromLatin1(queries[state.range(0)]);
	for (auto _ : state)
		benchmark::DoNotOptimize(book.bridge->searchContacts(query, 3));
	state.SetItemsProcessed(state.iterations() * contactCount);
}
BENCHMARK(BM_DialerSearch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

/* The title of a call: a contact's number as the network writes it. */
void BM_DisplayFor(benchmark::State &state)
{
	Book book;
	for (auto _ : state)
		benchmark::DoNotOptimize(
			book.bridge->displayFor(QStringLiteral("sip:+14385554321@pbx.example.com"),
						QStringLiteral("WIRELESS CALLER")));
}
BENCHMARK(BM_DisplayFor)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
