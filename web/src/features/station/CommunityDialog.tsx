// One community of the station home's community card, opened in a dialog.
import { Avatar, Col, Empty, Modal, Row, Space, Statistic, Tag, Typography } from 'antd';
import { HomeOutlined, UserOutlined } from '@ant-design/icons';
import { count, sameId, type OverviewCommunity, type RegionCommunity } from '@/features/station/homeData';
import { formatDay } from '@/shared/format';
import { themeColor } from '@/shared/themeColors';

export type ShownCommunity =
  { kind: 'overview'; community: OverviewCommunity } | { kind: 'region'; community: RegionCommunity };

function OverviewBody({ community }: { community: OverviewCommunity }) {
  const pending = count(community.pendingReviewCount);
  const members = community.recentMembers;
  return (
    <Space orientation="vertical" size={16} style={{ width: '100%' }}>
      <Row gutter={16}>
        <Col span={8}>
          <Statistic title="住户" value={count(community.memberCount)} />
        </Col>
        <Col span={8}>
          <Statistic
            title="服务点"
            value={count(community.servicePointCount)}
            styles={{ content: { color: themeColor.success } }}
          />
        </Col>
        <Col span={8}>
          <Statistic
            title="待审核"
            value={pending}
            styles={{ content: { color: pending > 0 ? '#fa8c16' : undefined } }}
          />
        </Col>
      </Row>
      <div>
        <Typography.Text strong>小区管理员</Typography.Text>
        <div style={{ marginTop: 8 }}>
          <Space>
            <Avatar size="small" icon={<UserOutlined />} />
            <span>{community.managerNickname || '未指定'}</span>
          </Space>
        </div>
      </div>
      <div>
        <Typography.Text strong>最近入驻人员</Typography.Text>
        {members.length === 0 ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无最近入驻人员" />
        ) : (
          <div>
            {members.map((member, index) => (
              <div
                key={String(member.userId ?? index)}
                style={{
                  display: 'flex',
                  justifyContent: 'space-between',
                  padding: '8px 0',
                  borderBottom: '1px solid #f5f5f5',
                }}
              >
                <Space>
                  {member.avatar ? <Avatar src={member.avatar} /> : <Avatar icon={<UserOutlined />} />}
                  <span>{member.nickname || '用户'}</span>
                  {sameId(member.userId, community.managerUserId) && <Tag color="blue">管理员</Tag>}
                  <Typography.Text type="secondary">{member.phone || '—'}</Typography.Text>
                </Space>
                <Typography.Text type="secondary">入驻 {formatDay(member.joinedAt)}</Typography.Text>
              </div>
            ))}
          </div>
        )}
      </div>
    </Space>
  );
}

function RegionBody({ community }: { community: RegionCommunity }) {
  return (
    <Space orientation="vertical" size={16} style={{ width: '100%' }}>
      <Row gutter={16}>
        <Col span={12}>
          <Statistic title="住户" value={count(community.memberCount)} />
        </Col>
        <Col span={12}>
          <Statistic title="距离" value={count(community.distanceKm)} suffix="km" />
        </Col>
      </Row>
      <Typography.Text type="secondary">
        推广合作（指定对接人 / 信息栏管理费）请在微信小程序「小区管理」中处理
      </Typography.Text>
    </Space>
  );
}

export default function CommunityDialog({ shown, onClose }: { shown: ShownCommunity | null; onClose: () => void }) {
  const community = shown?.community;
  const name = community ? ('communityName' in community && community.communityName) || community.name : '';
  return (
    <Modal
      open={shown !== null}
      width={600}
      footer={null}
      onCancel={onClose}
      title={
        <Space>
          <HomeOutlined />
          <span>{name}</span>
        </Space>
      }
    >
      {shown?.kind === 'overview' && <OverviewBody community={shown.community} />}
      {shown?.kind === 'region' && <RegionBody community={shown.community} />}
    </Modal>
  );
}
