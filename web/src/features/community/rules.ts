// The console's labels, colours and small rules.
import type { CommunityMember } from '@/features/community/types';

export interface TagLook {
  label: string;
  color: string;
}

const lookup = (table: Map<string, TagLook>, key: string | null | undefined): TagLook =>
  table.get(key ?? '') ?? { label: key ?? '', color: 'default' };

const MEMBER_STATUS = new Map([
  ['active', { label: '正常', color: 'green' }],
  ['banned', { label: '已封禁', color: 'red' }],
  ['left', { label: '已退出', color: 'default' }],
]);

/** The table's status tag; an unknown status is shown as it came. */
export const memberStatusTag = (status: string | null | undefined) => lookup(MEMBER_STATUS, status);

/** The detail dialog knows three states only: anything else reads as having left. */
export function memberStatusText(status: string | null | undefined): string {
  if (status === 'active') return '正常';
  if (status === 'banned') return '已封禁';
  return '已退出';
}

export const isManager = (member: CommunityMember) => member.role === 'manager';

/** Only an active ordinary member can be removed. */
export const canRemove = (member: CommunityMember) => !isManager(member) && member.status === 'active';

const REVIEW_TYPE = new Map([
  ['post', '帖子'],
  ['comment', '评论'],
  ['service', '服务'],
  ['idle', '闲置'],
]);

export const reviewTypeLabel = (type: string | null | undefined) => REVIEW_TYPE.get(type ?? '') ?? type ?? '';

const REVIEW_STATUS = new Map([
  ['pending', { label: '待审核', color: 'orange' }],
  ['approved', { label: '已通过', color: 'green' }],
  ['rejected', { label: '已驳回', color: 'red' }],
]);

export const reviewStatusTag = (status: string | null | undefined) => lookup(REVIEW_STATUS, status);
