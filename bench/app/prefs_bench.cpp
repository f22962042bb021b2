// The interface's settings file and the popup's line framing: a
// preference written (the file whole, synced and renamed, as each change
// is), and the file read at a start, beside Qt's settings class doing the
// same; a display name of megabytes passing through the popup's line
// buffer a pipe's read at a time (its time grows with the line, no more).
#include "bench_main.h"
#include "linebuffer.h"
#include "settingsfile.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

/* A settings file as the program leaves it after a few weeks. */
QString typicalFile(const QTemporaryDir &dir)
{
	const QString path = dir.filePath("sv-ilo.conf");
	QSettings qt(path, QSettings::IniFormat);
	qt.setValue("mode", "managed");
	qt.setValue("audio/assistant_offered", true);
	for (const char *kind : {"input", "output", "ring"}) {
		qt.setValue(QStringLiteral("audio/%1").arg(kind),
			    QVariantMap{{"driver", "pulse"}, {"name", "Jabra Evolve2 65"}});
		qt.setValue(QStringLiteral("audio/before_%1").arg(kind),
			    QVariantMap{{"driver", "pulse"}, {"name", "Built-in Audio"}});
	}
	for (int i = 0; i < 12; i++)
		qt.setValue(QStringLiteral("messages/draft_%1").arg(i), "See you at 3, bring the draft");
	qt.setValue("messages/resent", QStringList{"m1", "m2", "m3"});
	qt.setValue("ui/language", "fr");
	qt.setValue("ui/theme", "dark");
	qt.setValue("update/last_check", qint64(1767225600000));
	qt.setValue("voicemail/last_new", 3);
	return path;
}

void BM_PrefWrite(benchmark::State &state)
{
	QTemporaryDir dir;
	SettingsFile file(typicalFile(dir));
	int n = 0;
	for (auto _ : state)
		if (file.setValue(QStringLiteral("voicemail/last_new"), ++n) != 0)
			state.SkipWithError("not written");
}
BENCHMARK(BM_PrefWrite)->Unit(benchmark::kMicrosecond);

void BM_PrefWriteQtSettingsClass(benchmark::State &state)
{
	QTemporaryDir dir;
	QSettings qt(typicalFile(dir), QSettings::IniFormat);
	int n = 0;
	for (auto _ : state) {
		qt.setValue(QStringLiteral("voicemail/last_new"), ++n);
		qt.sync();
	}
}
BENCHMARK(BM_PrefWriteQtSettingsClass)->Unit(benchmark::kMicrosecond);

/* A start's read: each file made anew reads the file. */
void BM_PrefRead(benchmark::State &state)
{
	QTemporaryDir dir;
	const QString path = typicalFile(dir);
	for (auto _ : state) {
		const SettingsFile file(path);
		benchmark::DoNotOptimize(file.value(QStringLiteral("mode")));
	}
}
BENCHMARK(BM_PrefRead)->Unit(benchmark::kMicrosecond);

/* A line of that many megabytes, then a call's line, in reads of 4 KiB. */
void BM_PopupLongLine(benchmark::State &state)
{
	constexpr qsizetype chunk = 4096;
	const QByteArray input = "{\"show\":{\"display\":\"" + QByteArray(state.range(0) << 20, 'a') +
				 "\"}}\n{\"show\":{\"display\":\"Ann Lee\"}}\n";
	for (auto _ : state) {
		LineBuffer lines;
		qsizetype taken = 0;
		for (qsizetype at = 0; at < input.size(); at += chunk)
			taken += lines.take(QByteArrayView(input).sliced(at, qMin(chunk, input.size() - at))).size();
		if (taken != 1 || lines.takeSkipped() != 1)
			state.SkipWithError("the long line was not skipped alone");
	}
	state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(BM_PopupLongLine)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
