import { titledPage } from '@/components/TitledPage';

export default titledPage('用户列表');
