// A monochrome picture drawn in one colour: a picture of the icon folder
// by name, or any monochrome picture of the module by its full URL.
import QtQuick
import SvIlo

Item {
	id: root

	property string name: ""
	property url source: name !== "" ? Theme.icons + name + ".svg" : ""
	property color color: Theme.text
	property int size: Theme.iconDefault

	implicitWidth: size
	implicitHeight: size

	// Resource path and colour to the tinting provider's picture id.
	function tinted(src, tint) {
		const text = String(src)
		if (!text.startsWith("qrc:/"))
			return ""
		return "image://tint/" + String(tint).substring(1) + text.substring(4)
	}

	Image {
		anchors.fill: parent
		smooth: true
		sourceSize.width: root.size * 2
		sourceSize.height: root.size * 2
		source: root.tinted(root.source, root.color)
	}
}
