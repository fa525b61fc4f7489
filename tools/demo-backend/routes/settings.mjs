// The operator's own profile. Phone and community belong to the account, so a save
// changes only the four fields the profile form edits.
import { authed } from '../business.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

const EDITABLE = ['nickname', 'avatarUrl', 'buildingNo', 'unitNo'];
const COMMUNITY = { id: 'c-1', name: '东湖花园' };

// Keyed by the user's business data, so /__test/reset brings back the seeded profile.
const profiles = new WeakMap();

function profileOf(user, data) {
  if (!profiles.has(data)) {
    const station = user.roles.includes('station_master');
    profiles.set(data, {
      nickname: user.nickname,
      avatarUrl: null,
      buildingNo: station ? '3栋' : null,
      unitNo: station ? '2单元' : null,
      phone: user.phone,
      currentCommunity: station ? COMMUNITY : null,
    });
  }
  return profiles.get(data);
}

function saveProfile({ user, data, body }) {
  const fields = jsonObject(body);
  if (fields === null) return fail(400, 'body must be a JSON object');
  const given = EDITABLE.filter((key) => fields[key] !== undefined);
  if (given.some((key) => typeof fields[key] !== 'string')) return fail(400, '资料字段必须是文本');
  if (typeof fields.nickname === 'string' && fields.nickname.length > 30) return fail(400, '昵称最多 30 个字符');
  const profile = profileOf(user, data);
  for (const key of given) profile[key] = fields[key];
  return ok(profile);
}

export default [
  { method: 'GET', path: '/api/v3/profile', handler: authed(({ user, data }) => ok(profileOf(user, data))) },
  { method: 'POST', path: '/api/v3/profile', handler: authed(saveProfile) },
];
