// The pages of the page registry's rows, one loader each: a page is made
// on its first visit, or at once when its row is eager, and then kept.
pragma ComponentBehavior: Bound
import QtQuick
import SvIlo

Repeater {
	id: loaders

	// The index of the page shown.
	property int current: 0

	Loader {
		required property PageEntry modelData
		required property int index
		readonly property bool current: index === loaders.current

		objectName: modelData.name + "Page"
		active: false
		sourceComponent: modelData.component
		onCurrentChanged: if (current) active = true
		Component.onCompleted: if (current || modelData.eager) active = true
	}
}
