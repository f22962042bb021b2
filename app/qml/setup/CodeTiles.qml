// The activation code as flip-clock tiles, each letter with its spelling
// word or, in picture mode, a picture of a thing whose name begins with it.
// A tile holds one whole character (an emoji too); a code wider than the
// room it is given shrinks to fit.
pragma ComponentBehavior: Bound
import QtQuick
import SvIlo

Item {
	id: root

	property string code: ""
	// The width the tiles may take at most.
	property real availableWidth: Infinity
	readonly property var chars: code !== "" ? Core.graphemes(code) : "····-····".split("")
	readonly property real fit: Math.min(1, availableWidth / Math.max(1, column.implicitWidth))
	readonly property bool images: Core.codeTilesMode === "images"
	readonly property var icao: ({
		A: "Alpha", B: "Bravo", C: "Charlie", D: "Delta", E: "Echo", F: "Foxtrot",
		G: "Golf", H: "Hotel", I: "India", J: "Juliet", K: "Kilo", L: "Lima",
		M: "Mike", N: "November", O: "Oscar", P: "Papa", Q: "Quebec", R: "Romeo",
		S: "Sierra", T: "Tango", U: "Uniform", V: "Victor", W: "Whisky", X: "X-ray",
		Y: "Yankee", Z: "Zulu"
	})
	readonly property var pictures: ({
		A: qsTr("Anchor"), B: qsTr("Banana"), C: qsTr("Cactus"), D: qsTr("Dolphin"),
		E: qsTr("Elephant"), F: qsTr("Flamingo"), G: qsTr("Giraffe"), H: qsTr("Helicopter"),
		J: qsTr("Juggler"), K: qsTr("Kangaroo"), M: qsTr("Mountain"), N: qsTr("Nest"),
		P: qsTr("Panda"), Q: qsTr("Quebec"), R: qsTr("Robot"), S: qsTr("Sushi"),
		T: qsTr("Tiger"), V: qsTr("Violin"), W: "Wi-Fi", X: "X", Y: qsTr("Yo-yo"),
		Z: qsTr("Zebra")
	})
	readonly property bool hasLetters: /[A-Z]/.test(code)
	readonly property bool hasPictures: chars.some(c => pictures[c] !== undefined)

	function isLetter(c) {
		return c.length === 1 && c >= "A" && c <= "Z"
	}

	function word(c) {
		if (images && pictures[c] !== undefined)
			return pictures[c]
		return icao[c] !== undefined ? icao[c] : ""
	}
	// The code as a screen reader says it: each character with the word
	// under its tile.
	function spelled() {
		return chars.filter(c => c !== "-").map(c => word(c) !== "" ? c + " " + word(c) : c).join(", ")
	}

	Accessible.role: Accessible.StaticText
	Accessible.name: Core.screenReader && code !== "" ? spelled() : ""
	Accessible.ignored: code === ""

	implicitWidth: column.implicitWidth * fit
	implicitHeight: column.implicitHeight * fit

	Column {
		id: column

		scale: root.fit
		transformOrigin: Item.TopLeft
		spacing: Theme.spacingSmall

		Row {
			id: row

			objectName: "row"
			anchors.horizontalCenter: parent.horizontalCenter
			spacing: Theme.spacingSmall

			Repeater {
				id: cells

				// A new text builds the cells anew; the same text again does not.
				model: root.chars

				delegate: Item {
					id: cell

					required property string modelData
					required property int index
					readonly property bool gap: modelData === "-"
					readonly property bool letter: root.isLetter(modelData)
					readonly property bool picture: root.images && root.pictures[modelData] !== undefined
					readonly property Item face: tile

					objectName: "cell_" + index
					width: gap ? 18 : 46
					height: 62 + (root.hasPictures ? 52 : root.hasLetters ? 20 : 0)

					Rectangle {
						objectName: "gapBar"
						visible: cell.gap
						width: 10
						height: 4
						radius: 2
						x: (cell.width - width) / 2
						y: 31 - height / 2
						color: Theme.textSecondary
						opacity: 0.6
					}

					Rectangle {
						id: tile

						objectName: "tile"
						visible: !cell.gap
						width: 46
						height: 62
						radius: Theme.radius
						color: Theme.accentSoft
						border.color: Theme.divider
						transform: Rotation {
							id: turn

							origin.x: 23
							origin.y: 31
							axis { x: 1; y: 0; z: 0 }
							angle: 0
						}

						Rectangle {
							width: parent.width
							height: 1
							y: parent.height / 2
							color: Theme.bg
							opacity: 0.35
						}
						Text {
							objectName: "glyph"
							anchors.centerIn: parent
							width: parent.width - 4
							horizontalAlignment: Text.AlignHCenter
							fontSizeMode: Text.HorizontalFit
							minimumPixelSize: 10
							text: cell.modelData
							textFormat: Text.PlainText
							font.family: "monospace"
							font.bold: true
							font.pixelSize: 34
							color: Theme.accentSoftText
						}

						SequentialAnimation {
							id: flipIn

							PauseAnimation { duration: cell.index * 45 }
							PropertyAction { target: turn; property: "angle"; value: -90 }
							NumberAnimation {
								target: turn
								property: "angle"
								to: 0
								duration: 260
								easing.type: Easing.OutBack
							}
						}
					}

					Image {
						id: pic

						objectName: "pic"
						visible: cell.picture
						anchors.horizontalCenter: parent.horizontalCenter
						y: 62 + 4
						width: 30
						height: 30
						sourceSize.width: 72
						sourceSize.height: 72
						smooth: true
						source: cell.picture
							? "qrc:/qt/qml/SvIlo/assets/codes/" + cell.modelData.toLowerCase() + ".png" : ""
					}

					Text {
						objectName: "word"
						visible: cell.letter
						anchors.horizontalCenter: parent.horizontalCenter
						y: cell.picture ? pic.y + pic.height + 1 : 62 + 4
						text: root.word(cell.modelData)
						textFormat: Text.PlainText
						font.pixelSize: text.length > 6 ? 9 : 10
						color: Theme.textSecondary
					}

					Component.onCompleted: if (root.code !== "" && !gap) flipIn.start()
				}
			}
		}

		Row {
			id: modes

			objectName: "modes"
			anchors.horizontalCenter: parent.horizontalCenter
			spacing: Theme.spacingSmall
			visible: root.hasPictures

			Repeater {
				id: segs

				model: [{ label: qsTr("Letters"), value: "letters" },
					{ label: qsTr("Pictures"), value: "images" }]

				delegate: Rectangle {
					id: seg

					required property var modelData
					readonly property bool on: Core.codeTilesMode === modelData.value

					objectName: "seg_" + modelData.value
					width: label.implicitWidth + 24
					height: 26
					radius: 13
					color: on ? Theme.accentFill : segArea.containsMouse ? Theme.surfaceHover : Theme.surface
					border.width: on ? 0 : 1
					border.color: Theme.divider
					Accessible.role: Accessible.RadioButton
					Accessible.name: modelData.label
					Accessible.checkable: true
					Accessible.checked: on
					activeFocusOnTab: true
					Keys.onSpacePressed: Core.codeTilesMode = seg.modelData.value
					Keys.onReturnPressed: Core.codeTilesMode = seg.modelData.value
					Keys.onEnterPressed: Core.codeTilesMode = seg.modelData.value

					Text {
						id: label

						anchors.centerIn: parent
						text: seg.modelData.label
						textFormat: Text.PlainText
						font.pixelSize: Theme.fontSmall
						font.bold: seg.on
						color: seg.on ? Theme.textOnFill : Theme.textSecondary
					}
					MouseArea {
						id: segArea

						anchors.fill: parent
						hoverEnabled: true
						cursorShape: Qt.PointingHandCursor
						onClicked: Core.codeTilesMode = seg.modelData.value
					}
					FocusRing {
						shown: seg.activeFocus
						itemRadius: seg.radius
					}
				}
			}
		}
	}

	ProbeTimer {
		tag: "code-tiles"
		interval: 300
		active: root.visible && root.code !== ""
		report: () => ({
			mode: Core.codeTilesMode,
			code: root.code,
			toggle: modes.visible,
			words: root.chars.map(c => root.isLetter(c) ? root.word(c) : ""),
			letters: Probe.centreOf(segs.itemAt(0)),
			images: Probe.centreOf(segs.itemAt(1)),
			faces: root.chars.map((c, i) => Probe.boxOf(cells.itemAt(i).face))
		})
	}
}
