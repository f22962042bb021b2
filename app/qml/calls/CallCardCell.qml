// One fixed cell of a call card's control grid: as tall as a control with
// a caption of two lines, whether or not its control is shown.
import QtQuick

Item {
	implicitHeight: 42 + 4 + 30
}
