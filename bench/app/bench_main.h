// The main of the interface's benchmarks: the benchmarks run under a Qt
// application of the kind they need (QCoreApplication, QGuiApplication or
// QApplication).
#pragma once

#include <benchmark/benchmark.h>

template <typename Application>
int runBenchmarks(int argc, char **argv)
{
	Application app(argc, argv);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
