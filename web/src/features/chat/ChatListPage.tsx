import { titledPage } from '@/components/TitledPage';

export default titledPage('会话列表');
