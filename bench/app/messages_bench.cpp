// The messages area's pure work: a camera photo made ready for an MMS
// (decoded, scaled, re-encoded until it weighs little enough, written), the
// share of it that the interface thread pays when the preparation runs on
// the thread pool, and the search's folding, matching and bold snippets
// over a large message store.
#include "../bench_smoke.h"
#include "bench_main.h"
#include "messagesearch.h"
#include "mmspicture.h"
#include "picturefiles.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int messageCount = 20000;

/* Pictures written once for all the picture benchmarks. Arg 0: a camera
 * JPEG of 4000x3000 (about 2 MB); 1: a transparent PNG of 2000x2000. */
struct Pictures {
	QTemporaryDir dir;
	QString camera = dir.filePath("camera.jpg");
	QString clear = dir.filePath("clear.png");
	QString out = dir.filePath("mms");

	Pictures()
	{
		picturefiles::write(camera, picturefiles::jpeg(picturefiles::photo({4000, 3000}, 6), 92));
		/* A photo whose left half is transparent. */
		QImage image = picturefiles::photo({2000, 2000}, 3).convertToFormat(QImage::Format_ARGB32);
		QPainter painter(&image);
		painter.setCompositionMode(QPainter::CompositionMode_Source);
		painter.fillRect(0, 0, 1000, 2000, Qt::transparent);
		painter.end();
		picturefiles::write(clear, picturefiles::png(image));
	}

	const QString &source(int arg) const { return arg == 0 ? camera : clear; }
};

Pictures &pictures()
{
	static Pictures p;
	return p;
}

void BM_MmsPicture(benchmark::State &state)
{
	const QString &source = pictures().source(int(state.range(0)));
	for (auto _ : state) {
		const QString out = mms::picture(source, pictures().out);
		if (out == source) {
			state.SkipWithError("the picture was not re-encoded");
			return;
		}
		state.PauseTiming();
		QFile::remove(out);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_MmsPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/* What the interface thread pays to hand the camera photo to the pool. */
void BM_MmsPicturesStart(benchmark::State &state)
{
	const QString &source = pictures().camera;
	for (auto _ : state) {
		QFuture<QString> future = mms::pictures({source});
		state.PauseTiming();
		future.waitForFinished();
		QFile::remove(future.result());
		state.ResumeTiming();
	}
}
/* A fixed count: the timed part is tiny beside the preparation waited for
 * outside it. */
BENCHMARK(BM_MmsPicturesStart)->Iterations(bench_iterations(30))->Unit(benchmark::kMicrosecond);

/* Texts of a message store: French and English, with accents, numbers
 * and markup characters. */
const QStringList &messages()
{
	static const QStringList texts = [] {
		static const char *const parts[] = {
			"Bonjour Éloïse, on se voit au café à 15 h?",
			"Crème brûlée ce soir <3 & dessert chez Anaïs",
			"Your order #48213 ships tomorrow, call 514-555-0100",
			"Réunion déplacée à jeudi, salle Côté-Nord",
			"ok",
			"Merci pour les photos du chalet! 😀",
		};
		QStringList out;
		for (int i = 0; i < messageCount; ++i)
			out << QString::fromUtf8(parts[i % 6]) + QStringLiteral(" %1").arg(i);
		return out;
	}();
	return texts;
}

const char *const keys[] = {"cafe", "CRÈME BRÛLÉE", "zqzq", "555"};

/* One search over the store: the messages whose folded text holds the
 * key (or, for three digits and more, whose text holds its digits). Arg:
 * the key. */
void BM_SearchMatch(benchmark::State &state)
{
	const QStringList &texts = messages();
	const messagesearch::ConversationQuery query(QString::fromUtf8(keys[state.range(0)]));
	for (auto _ : state) {
		int hits = 0;
		for (const QString &text : texts)
			hits += query.matches(text, text);
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * messageCount);
}
BENCHMARK(BM_SearchMatch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

/* The bold snippets of every message of the store for one key. */
void BM_SearchMarked(benchmark::State &state)
{
	const QStringList &texts = messages();
	const QString key = QString::fromUtf8(keys[state.range(0)]);
	for (auto _ : state)
		for (const QString &text : texts)
			benchmark::DoNotOptimize(messagesearch::marked(text, key));
	state.SetItemsProcessed(state.iterations() * messageCount);
}
BENCHMARK(BM_SearchMarked)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QGuiApplication>(argc, argv);
}
