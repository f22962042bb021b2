// The tests' release-signing key pair (Ed25519): the private half signs
// the tests' releases through scripts/sign-release.sh; the program is
// given only the public half (SVILO_UPDATE_KEY, or the configuration).
#pragma once

#include <QByteArray>

inline const char testReleaseKeyPem[] =
	"-----BEGIN PRIVATE KEY-----\n"
	"MC4CAQAwBQYDK2VwBCIEIBdRV3p8BG+3qiXR1sZAqdTXWBJAt42waSnhhq2wtN9S\n"
	"-----END PRIVATE KEY-----\n";

inline QByteArray testReleasePublicKey()
{
	return QByteArray::fromBase64("yrL7xtJC8ReVSzsLtzSfwaEMGTgBnPpEenQ/5FCFWCM=");
}
