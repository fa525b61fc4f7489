// The community manager's home: figures, the newest members and the community's details.
import type { ReactNode } from 'react';
import { Card, Col, Empty, Flex, Row, Skeleton, Statistic, Tag, Typography } from 'antd';
import { EnvironmentOutlined, ExclamationCircleOutlined, TeamOutlined } from '@ant-design/icons';
import { asWritten, formatDay } from '@/shared/format';
import { errorText } from '@/shared/failure';
import { useLoad } from '@/shared/useLoad';
import { fetchCommunityDashboard } from '@/features/community/api';
import MemberAvatar from '@/features/community/MemberAvatar';
import { isManager } from '@/features/community/rules';
import type { CommunityDashboard, CommunityMember } from '@/features/community/types';
import { themeColor } from '@/shared/themeColors';

const RECENT_SHOWN = 10;
const AMBER = themeColor.warning;

function RecentMember({ member }: { member: CommunityMember }) {
  return (
    <li style={{ display: 'flex', gap: 12, padding: '10px 0', borderBottom: '1px solid #f0f0f0' }}>
      <MemberAvatar src={member.avatar} />
      <div>
        <div>
          <Typography.Text>{member.nickname}</Typography.Text>
          {isManager(member) && (
            <Tag color="blue" style={{ marginLeft: 8 }}>
              管理员
            </Tag>
          )}
        </div>
        <Typography.Text type="secondary" style={{ fontSize: 12 }}>
          {member.phone} · 入驻时间：{formatDay(member.joinedAt)}
        </Typography.Text>
      </div>
    </li>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <Flex vertical gap={4}>
      <Typography.Text type="secondary">{label}</Typography.Text>
      {children}
    </Flex>
  );
}

export default function CommunityDashboardPage() {
  const {
    data: reply,
    error,
    loading,
  } = useLoad<CommunityDashboard | null>(fetchCommunityDashboard, { initial: null });

  if (loading) {
    return (
      <div style={{ padding: 48, textAlign: 'center' }}>
        <Skeleton active paragraph={{ rows: 6 }} />
      </div>
    );
  }
  if (error !== undefined || reply === null) {
    return (
      <div style={{ padding: 48, textAlign: 'center' }}>
        <Empty description={error !== undefined ? errorText(error, '加载失败') : '暂无数据'} />
      </div>
    );
  }

  const community = reply.community ?? null;
  const recent = Array.isArray(reply.recentMembers) ? reply.recentMembers.slice(0, RECENT_SHOWN) : [];
  const pendingReviews = reply.pendingReviewCount ?? 0;
  return (
    <div>
      <Typography.Title level={4}>社区仪表盘</Typography.Title>
      <Row gutter={[16, 16]}>
        <Col xs={24} md={12} xl={6}>
          <Card>
            <Statistic
              title="小区名称"
              value={community?.name ?? ''}
              formatter={asWritten}
              prefix={<EnvironmentOutlined />}
            />
          </Card>
        </Col>
        <Col xs={24} md={12} xl={6}>
          <Card>
            <Statistic title="成员数" value={community?.memberCount ?? undefined} prefix={<TeamOutlined />} />
          </Card>
        </Col>
        <Col xs={24} md={12} xl={6}>
          <Card>
            <Statistic
              title="服务点数"
              value={community?.servicePointCount ?? undefined}
              prefix={<EnvironmentOutlined />}
            />
          </Card>
        </Col>
        <Col xs={24} md={12} xl={6}>
          <Card>
            <Statistic
              title="待审核内容"
              value={pendingReviews}
              prefix={<ExclamationCircleOutlined />}
              styles={pendingReviews > 0 ? { content: { color: AMBER } } : undefined}
              data-testid="pending-reviews"
            />
          </Card>
        </Col>
      </Row>
      <Row gutter={[16, 16]} style={{ marginTop: 16 }}>
        <Col xs={24} lg={12}>
          <Card title="最近入驻成员">
            {recent.length === 0 ? (
              <Empty description="暂无新成员" />
            ) : (
              <ul style={{ listStyle: 'none', margin: 0, padding: 0 }} aria-label="最近入驻成员">
                {recent.map((member) => (
                  <RecentMember key={member.id} member={member} />
                ))}
              </ul>
            )}
          </Card>
        </Col>
        <Col xs={24} lg={12}>
          <Card title="小区信息">
            <Row gutter={[16, 16]}>
              <Col span={12}>
                <Field label="小区名称">
                  <Typography.Text strong>{community?.name}</Typography.Text>
                </Field>
              </Col>
              <Col span={12}>
                <Field label="创建时间">
                  <Typography.Text strong>{formatDay(community?.createdAt)}</Typography.Text>
                </Field>
              </Col>
              <Col span={24}>
                <Field label="简介">
                  <Typography.Text>{community?.description || '暂无简介'}</Typography.Text>
                </Field>
              </Col>
            </Row>
          </Card>
        </Col>
      </Row>
    </div>
  );
}
