// A reader of call recordings for tests, written from the file format
// alone: the recipient's private key opens the chunks, the records come
// out in order, and Opus audio decodes.
#pragma once

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <opus.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace svrec {

// One record of a decrypted chunk: a 16 byte header, of which bytes 2 and 3 are not read here, and
// the payload.
struct Record {
	uint8_t kind;
	uint8_t stream;
	uint64_t time_us;
	std::string payload;
};

// What could be read. After a failed tag the records of the chunks before it are kept, and
// failed_chunk is the index of the bad one, counted from 0.
struct File {
	bool header_ok = false;
	std::string header;
	size_t chunks = 0;
	bool tag_failed = false;      /* a chunk's tag did not verify */
	size_t failed_chunk = 0;
	std::vector<Record> records;
};

// The casts keep the shifts unsigned: a top byte of 0x80 or more shifted by 24 as an int would not
// fit.
inline uint32_t le32(const uint8_t *p)
{
	return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
	       (uint32_t)p[3] << 24;
}

/* An X25519 key pair: the private key and the public key's 32 bytes. */
struct KeyPair {
	EVP_PKEY *pkey = nullptr;
	std::string pub;
	std::string pub_b64;

	KeyPair()
	{
		pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
		uint8_t raw[32];
		size_t n = sizeof(raw);
		EVP_PKEY_get_raw_public_key(pkey, raw, &n);
		pub.assign((const char *)raw, n);
		// 32 bytes make 44 base64 characters and a closing NUL, so 64 is enough.
		unsigned char b64[64];
		const int len = EVP_EncodeBlock(b64, raw, (int)n);
		pub_b64.assign((const char *)b64, (size_t)len);
	}
	~KeyPair() { EVP_PKEY_free(pkey); }
	// The destructor frees pkey, so a copy would free it twice.
	KeyPair(const KeyPair &) = delete;
	KeyPair &operator=(const KeyPair &) = delete;
};

// Derives the file's key in two steps: X25519 between the recipient's private key and the public
// key in header bytes 16 to 47, then HKDF-SHA256 over the shared secret. A failure at any step
// gives false, and the chain of && keeps the later steps from running.
inline bool chunk_key(const KeyPair &kp, const std::string &header,
		      uint8_t key[32])
{
	EVP_PKEY *eph = EVP_PKEY_new_raw_public_key(
		EVP_PKEY_X25519, nullptr,
		(const uint8_t *)header.data() + 16, 32);
	EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(kp.pkey, nullptr);
	uint8_t secret[32];
	size_t slen = sizeof(secret);
	bool ok = eph && ctx && EVP_PKEY_derive_init(ctx) == 1 &&
		  EVP_PKEY_derive_set_peer(ctx, eph) == 1 &&
		  EVP_PKEY_derive(ctx, secret, &slen) == 1;
	EVP_PKEY_CTX_free(ctx);
	EVP_PKEY_free(eph);
	// The salt is the header's public key followed by the recipient's, 64 bytes; the order
	// matters, as any other salt gives another key.
	const std::string salt = header.substr(16, 32) + kp.pub;
	const char info[] = "sv-ilo callrec v1";
	EVP_PKEY_CTX *h = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
	size_t klen = 32;
	ok = ok && h && EVP_PKEY_derive_init(h) == 1 &&
	     EVP_PKEY_CTX_set_hkdf_md(h, EVP_sha256()) == 1 &&
	     EVP_PKEY_CTX_set1_hkdf_salt(h, (const uint8_t *)salt.data(),
					 (int)salt.size()) == 1 &&
	     EVP_PKEY_CTX_set1_hkdf_key(h, secret, 32) == 1 &&
	     EVP_PKEY_CTX_add1_hkdf_info(h, (const uint8_t *)info,
					 sizeof(info) - 1) == 1 &&
	     EVP_PKEY_derive(h, key, &klen) == 1;
	EVP_PKEY_CTX_free(h);
	return ok;
}

// Decrypts one chunk with ChaCha20-Poly1305. The tag is checked by the final call alone, so out
// already holds unverified text when this returns false and must not be used then.
inline bool open_chunk(const uint8_t key[32], uint64_t counter,
		       const std::string &aad, const uint8_t *ct, size_t n,
		       const uint8_t *tag, std::string &out)
{
	// The counter fills the first 8 bytes with its lowest byte first, and the last 4 stay zero.
	// Counter 258 gives 2, 1, 0 and so on.
	uint8_t nonce[12] = {};
	for (int i = 0; i < 8; i++)
		nonce[i] = (uint8_t)(counter >> (8 * i));
	EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
	out.resize(n);
	int len = 0, fin = 0;
	const bool ok =
		EVP_DecryptInit_ex(c, EVP_chacha20_poly1305(), nullptr, key,
				   nonce) == 1 &&
		EVP_DecryptUpdate(c, nullptr, &len,
				  (const uint8_t *)aad.data(),
				  (int)aad.size()) == 1 &&
		EVP_DecryptUpdate(c, (uint8_t *)out.data(), &len, ct,
				  (int)n) == 1 &&
		EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_SET_TAG, 16,
				    (void *)tag) == 1 &&
		EVP_DecryptFinal_ex(c, (uint8_t *)out.data() + len, &fin) == 1;
	EVP_CIPHER_CTX_free(c);
	return ok;
}

/* Reads the file at path with the key pair; aad replaces the header as
 * associated data when not empty. */
inline File read(const std::string &path, const KeyPair &kp,
		 const std::string &aad_override = "")
{
	File f;
	std::ifstream in(path, std::ios::binary);
	const std::string b((std::istreambuf_iterator<char>(in)),
			    std::istreambuf_iterator<char>());
	// Shorter than the 48 byte header: an empty File with header_ok false.
	if (b.size() < 48)
		return f;
	f.header = b.substr(0, 48);
	f.header_ok = !memcmp(b.data(), "SVREC1\0\0", 8);
	uint8_t key[32];
	if (!chunk_key(kp, f.header, key))
		return f;
	const std::string aad = aad_override.empty() ? f.header : aad_override;
	size_t at = 48;
	// The counter is not stored with a chunk but follows from its position, so a chunk that was
	// moved, repeated or left out makes the tag fail.
	uint64_t counter = 0;
	while (at + 4 <= b.size()) {
		const uint32_t n = le32((const uint8_t *)b.data() + at);
		// The length n covers the ciphertext and its 16 byte tag. A chunk cut off at the end of
		// the file ends the reading without setting tag_failed.
		if (n < 16 || at + 4 + n > b.size())
			break;
		const uint8_t *ct = (const uint8_t *)b.data() + at + 4;
		std::string plain;
		if (!open_chunk(key, counter, aad, ct, n - 16, ct + n - 16,
				plain)) {
			f.tag_failed = true;
			f.failed_chunk = counter;
			return f;
		}
		++counter;
		++f.chunks;
		at += 4 + n;
		size_t r = 0;
		while (r + 16 <= plain.size()) {
			const uint8_t *h = (const uint8_t *)plain.data() + r;
			Record rec;
			rec.kind = h[0];
			rec.stream = h[1];
			const uint32_t len = le32(h + 4);
			rec.time_us = le32(h + 8) | (uint64_t)le32(h + 12) << 32;
			// substr stops at the end of the chunk, so a record whose length runs past it comes
			// out with a shorter payload.
			rec.payload = plain.substr(r + 16, len);
			f.records.push_back(rec);
			r += 16 + len;
		}
	}
	return f;
}

/* Decodes the kind 2 records of a stream: all their samples. */
inline std::vector<int16_t> decode(const File &f, uint8_t stream,
				   uint32_t *srate = nullptr,
				   uint8_t *ch = nullptr)
{
	std::vector<int16_t> pcm;
	// One decoder serves the whole stream, because Opus carries state from packet to packet. It is
	// made from the first matching record; without one, srate and ch are left as they were.
	OpusDecoder *dec = nullptr;
	for (const Record &r : f.records) {
		// The payload starts with 8 bytes that hold the rate and the channel count; the Opus
		// packet follows them.
		if (r.kind != 2 || r.stream != stream || r.payload.size() < 8)
			continue;
		const uint8_t *p = (const uint8_t *)r.payload.data();
		const uint32_t rate = le32(p);
		const int chans = p[4];
		if (!dec) {
			int err = 0;
			dec = opus_decoder_create((opus_int32)rate, chans, &err);
			if (!dec)
				return pcm;
			if (srate)
				*srate = rate;
			if (ch)
				*ch = (uint8_t)chans;
		}
		// 5760 samples per channel are 120 ms at 48 kHz, the longest an Opus packet can be;
		// opus_decode also returns samples per channel, hence the factor chans below.
		int16_t out[5760 * 2];
		const int n = opus_decode(dec, p + 8,
					  (opus_int32)(r.payload.size() - 8),
					  out, 5760, 0);
		if (n > 0)
			pcm.insert(pcm.end(), out, out + n * chans);
	}
	if (dec)
		opus_decoder_destroy(dec);
	return pcm;
}

} // namespace svrec
