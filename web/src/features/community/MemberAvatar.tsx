import { Avatar } from 'antd';
import { UserOutlined } from '@ant-design/icons';
import { resolveAssetUrl } from '@/api/client';

/** A member's avatar; the user icon when there is none. */
export default function MemberAvatar({ src }: { src?: string | null }) {
  return <Avatar src={resolveAssetUrl(src) ?? undefined} icon={<UserOutlined />} />;
}
