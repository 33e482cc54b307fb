// Error popups of the link intake: each request opens its own modal popup.
import QtQuick
import Vorlix

Item {
    id: root

    required property OTPApp app
}
