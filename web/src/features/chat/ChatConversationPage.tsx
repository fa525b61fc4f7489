import { titledPage } from '@/components/TitledPage';

export default titledPage('会话', 'conversationId');
