// "小区概览": the region's communities for a station in a region (or its operator), else the
// communities bound to the station.
import type { ReactNode } from 'react';
import { Card, Empty, Skeleton, Tag, Typography } from 'antd';
import { Link } from 'react-router';
import type { ShownCommunity } from '@/features/station/CommunityDialog';
import { count, type CommunityOverview, type RegionCommunity } from '@/features/station/homeData';
import { themeColor } from '@/shared/themeColors';

export interface CommunityCardProps {
  /** In a region or the region's operator: the region's communities are shown. */
  regional: boolean;
  /** Null until they have arrived. */
  regionCommunities: RegionCommunity[] | null;
  overview: CommunityOverview | null;
  overviewLoading: boolean;
  onOpen: (shown: ShownCommunity) => void;
}

const listStyle = {
  maxHeight: 320,
  overflowY: 'auto' as const,
  display: 'flex',
  flexDirection: 'column' as const,
  gap: 8,
};

function Figure({ label, value, color }: { label: string; value: string | number; color?: string }) {
  return (
    <span style={{ marginRight: 12, fontSize: 12 }}>
      <Typography.Text type="secondary">{label} </Typography.Text>
      <span style={{ color }}>{value}</span>
    </span>
  );
}

function CommunityTile({
  edge,
  name,
  onClick,
  children,
}: {
  edge: string;
  name: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <div
      role="button"
      tabIndex={0}
      onClick={onClick}
      onKeyDown={(event) => {
        if (event.key === 'Enter') onClick();
      }}
      style={{
        borderLeft: `3px solid ${edge}`,
        background: '#fafafa',
        borderRadius: 6,
        padding: '8px 12px',
        cursor: 'pointer',
      }}
    >
      <div style={{ fontWeight: 500, marginBottom: 4 }}>{name}</div>
      <div>{children}</div>
    </div>
  );
}

export default function CommunityCard({
  regional,
  regionCommunities,
  overview,
  overviewLoading,
  onOpen,
}: CommunityCardProps) {
  let tag: string | null = null;
  if (regional && regionCommunities !== null) {
    const members = regionCommunities.reduce((sum, c) => sum + count(c.memberCount), 0);
    tag = `${regionCommunities.length} 个小区 · ${members} 人`;
  } else if (!regional && overview !== null) {
    tag = `${count(overview.totalCommunities)} 个小区 · ${count(overview.totalMembers)} 人`;
  }

  let body: ReactNode;
  if (overviewLoading) {
    body = <Skeleton active paragraph={{ rows: 2 }} />;
  } else if (regional) {
    const list = regionCommunities ?? [];
    body =
      list.length === 0 ? (
        <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="辖区内暂无小区" />
      ) : (
        <div style={listStyle}>
          {list.map((community, index) => (
            <CommunityTile
              key={String(community.communityId ?? index)}
              edge="#91caff"
              name={community.name || `小区 #${community.communityId ?? ''}`}
              onClick={() => onOpen({ kind: 'region', community })}
            >
              <Figure label="住户" value={count(community.memberCount)} />
              <Figure label="距离" value={`${count(community.distanceKm)} km`} />
            </CommunityTile>
          ))}
        </div>
      );
  } else {
    const list = overview === null ? [] : overview.communities;
    body =
      list.length === 0 ? (
        <Empty
          image={Empty.PRESENTED_IMAGE_SIMPLE}
          description={
            <>
              <div>暂未绑定小区</div>
              <div>
                前往 <Link to="/station-settings">站点设置</Link> 绑定服务小区
              </div>
            </>
          }
        />
      ) : (
        <div style={listStyle}>
          {list.map((community, index) => {
            const pending = count(community.pendingReviewCount);
            return (
              <CommunityTile
                key={String(community.communityId ?? index)}
                edge={themeColor.primary}
                name={community.communityName || `小区 #${community.communityId ?? ''}`}
                onClick={() => onOpen({ kind: 'overview', community })}
              >
                <Figure label="住户" value={count(community.memberCount)} />
                <Figure label="服务点" value={count(community.servicePointCount)} color="#52c41a" />
                <Figure label="待审核" value={pending} color={pending > 0 ? themeColor.warning : '#8c8c8c'} />
              </CommunityTile>
            );
          })}
        </div>
      );
  }

  return (
    <Card
      size="small"
      title={
        <span>
          小区概览
          {tag !== null && (
            <Tag color="blue" style={{ marginInlineStart: 8 }}>
              {tag}
            </Tag>
          )}
        </span>
      }
    >
      {body}
    </Card>
  );
}
