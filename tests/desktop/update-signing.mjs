// What the self-update tests share: whether the host was built with its test hooks, and a
// signing key the tests' update servers sign installers with.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { hostBinary } from './harness.mjs';

/** Whether the host beside the build's CMake cache was configured with its test hooks. */
export function hooksBuilt() {
  const cache = path.join(path.dirname(hostBinary()), 'CMakeCache.txt');
  try {
    return /^QUENMAR_TEST_HOOKS:BOOL=ON$/m.test(fs.readFileSync(cache, 'utf8'));
  } catch {
    return false;
  }
}

/**
 * A fresh update signing key in minisign's formats (Ed25519 over the prehashed file), and its
 * signer. sign(data, version) signs for that release, as packaging/sign-release does; `comment`
 * gives the trusted comment outright.
 */
export function makeKey() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const id = crypto.randomBytes(8);
  const keyLine = Buffer.concat([Buffer.from('Ed'), id, raw]).toString('base64');
  const pubkey = Buffer.from(`untrusted comment: minisign public key\n${keyLine}\n`).toString('base64');
  const sign = (data, version = '6.2.0', { comment = releaseComment(version) } = {}) => {
    const hash = crypto.createHash('blake2b512').update(data).digest();
    const sig = crypto.sign(null, hash, privateKey);
    const global = crypto.sign(null, Buffer.concat([sig, Buffer.from(comment)]), privateKey);
    const file =
      'untrusted comment: signature from minisign secret key\n' +
      `${Buffer.concat([Buffer.from('ED'), id, sig]).toString('base64')}\n` +
      `trusted comment: ${comment}\n${global.toString('base64')}\n`;
    return Buffer.from(file).toString('base64');
  };
  return { pubkey, sign };
}

/** The trusted comment of a release's signature. */
export const releaseComment = (version, platform = 'linux-x86_64') =>
  `program=quenmar version=${version} platform=${platform} file=installer.sh`;
