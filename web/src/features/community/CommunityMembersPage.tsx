// The community's members: search, details and removal.
import { useState } from 'react';
import { Button, Input, Modal, Space, Tag, Typography, message } from 'antd';
import DataTable from '@/components/DataTable';
import type { TableColumnsType } from 'antd';
import { SearchOutlined } from '@ant-design/icons';
import { formatDateTime, formatDay } from '@/shared/format';
import { fetchCommunityMembers, removeCommunityMember } from '@/features/community/api';
import ExactButtons from '@/components/ExactButtons';
import { errorText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';
import MemberAvatar from '@/features/community/MemberAvatar';
import { usePagedList } from '@/features/community/usePagedList';
import { canRemove, isManager, memberStatusTag, memberStatusText } from '@/features/community/rules';
import type { CommunityMember } from '@/features/community/types';

const fetchPage = (page: number, pageSize: number, keyword: string) =>
  fetchCommunityMembers({ page, pageSize, keyword });

export default function CommunityMembersPage() {
  const [input, setInput] = useState('');
  const [modal, modalHolder] = Modal.useModal();
  // The filter is the keyword applied by the last search.
  const { loading, rows, setFilter, load, pagination } = usePagedList<string, CommunityMember>(
    '',
    fetchPage,
    '加载成员列表失败',
  );

  const search = () => setFilter(input);

  const showDetail = (member: CommunityMember) => {
    void modal.info({
      title: '成员详情',
      okText: '关闭',
      content: (
        <div>
          <p>昵称：{member.nickname}</p>
          <p>手机号：{member.phone}</p>
          <p>角色：{isManager(member) ? '管理员' : '成员'}</p>
          <p>状态：{memberStatusText(member.status)}</p>
          <p>入驻时间：{formatDateTime(member.joinedAt)}</p>
        </div>
      ),
    });
  };

  // One removal per member in flight, held until the list without the member is in.
  const removing = useAction(
    async (id: number, nickname: string) => {
      await removeCommunityMember(id);
      void message.success(`已将 ${nickname} 移出社区`);
      await load();
    },
    { onFailed: (failure) => void message.error(errorText(failure, '操作失败')) },
  );

  const confirmRemoval = (member: CommunityMember) => {
    void modal.confirm({
      title: '移出社区',
      content: `确定要将「${member.nickname ?? ''}」移出社区吗？此操作不可撤销。`,
      okText: '确定移出',
      okButtonProps: { danger: true },
      cancelText: '取消',
      // The dialog waits for the call and closes after it, whatever its outcome.
      onOk: async () => {
        await removing.run(member.id, member.nickname ?? '');
      },
    });
  };

  const columns: TableColumnsType<CommunityMember> = [
    {
      title: '头像',
      dataIndex: 'avatar',
      width: 64,
      render: (avatar?: string | null) => <MemberAvatar src={avatar} />,
    },
    {
      title: '昵称',
      dataIndex: 'nickname',
      render: (nickname: string | null | undefined, member) => (
        <Space size={4}>
          <span>{nickname}</span>
          {isManager(member) && <Tag color="blue">管理员</Tag>}
        </Space>
      ),
    },
    { title: '手机号', dataIndex: 'phone' },
    { title: '入驻时间', dataIndex: 'joinedAt', render: (value?: string | null) => formatDay(value) },
    {
      title: '状态',
      dataIndex: 'status',
      width: 80,
      render: (status?: string | null) => {
        const tag = memberStatusTag(status);
        return <Tag color={tag.color}>{tag.label}</Tag>;
      },
    },
    {
      title: '操作',
      key: 'actions',
      width: 180,
      render: (_: unknown, member) => (
        <Space size={0}>
          <Button type="link" size="small" onClick={() => showDetail(member)}>
            查看详情
          </Button>
          {canRemove(member) && (
            <Button
              type="link"
              size="small"
              danger
              disabled={removing.isBusy(member.id)}
              onClick={() => confirmRemoval(member)}
            >
              移出社区
            </Button>
          )}
        </Space>
      ),
    },
  ];

  return (
    <ExactButtons>
      <div>
        <Typography.Title level={4}>成员管理</Typography.Title>
        <Space style={{ marginBottom: 16 }}>
          <Input
            style={{ width: 260 }}
            placeholder="按昵称/手机号搜索"
            aria-label="按昵称/手机号搜索"
            prefix={<SearchOutlined />}
            allowClear
            value={input}
            onChange={(event) => setInput(event.target.value)}
            onPressEnter={search}
          />
          <Button type="primary" onClick={search}>
            搜索
          </Button>
        </Space>
        <DataTable<CommunityMember>
          rowKey="id"
          loading={loading}
          columns={columns}
          dataSource={rows}
          pagination={{
            ...pagination,
            pageSizeOptions: [10, 20, 50, 100],
            showTotal: (count) => `共 ${count} 名成员`,
          }}
        />
        {modalHolder}
      </div>
    </ExactButtons>
  );
}
